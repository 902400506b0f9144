#include "hostlib/outputs/socket_output.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <linux/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "hostlib/core/stop_request.h"
#include "hostlib/outputs/output_lock.h"
#include "hostlib/outputs/output_notice.h"
#include "hostlib/outputs/write_loop.h"
#include "hostlib/text/i18n.h"
#include "hostlib/text/visible_text.h"

namespace vorl::host {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often a wait looks at the stop request.
constexpr milliseconds kStep{200};

// The underscore is let through although strict host names lack it. A slash, a colon or a
// non-ASCII byte fails, so a path after the host is refused.
bool hostNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

// Callers here ignore the result and return nullopt themselves. The value goes through
// visibleText() because it is the user's raw input.
bool badAddress(std::string_view value, Error *error) {
    return fail(error, ErrorKind::usage,
                format(_("\"%1$s\" is no printer's network address; write socket://HOST or socket://HOST:PORT "
                         "(an IPv6 address in brackets)"),
                       {visibleText(value)}));
}

std::string errnoWords(int number) { return std::strerror(number); }

// A lookup in a thread of its own, so that waiting for it hears a stop
// request and keeps its time limit; a lookup given up on ends on its own.
struct Lookup {
    // Guards done, result and addresses from the moment the lookup thread starts.
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    // The code from getaddrinfo(), for gai_strerror(); it has a meaning when done is true and
    // addresses is null.
    int result = 0;
    // Owned here and freed with the Lookup, by whichever holder of the shared pointer lets go
    // last: the caller or the detached thread.
    addrinfo *addresses = nullptr;
    ~Lookup() {
        if (addresses != nullptr) ::freeaddrinfo(addresses);
    }
};

// done means that the lookup ended, not that it found something: a failed one is done with no
// addresses.
enum class Waited { done, stopped, timedOut };

// *out is set before anything can fail. After done the caller may read it without the mutex, since
// the thread writes nothing more; after stopped or timedOut the thread may still be writing, so
// the fields must be left alone.
Waited resolve(const SocketAddress &address, milliseconds limit, std::shared_ptr<Lookup> *out) {
    auto lookup = std::make_shared<Lookup>();
    *out = lookup;
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    const std::string port = std::to_string(address.port);
    // An address is taken as it is written, in this thread.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    // AI_NUMERICHOST rules out a name query, so this call does not wait for the network and needs
    // neither thread nor time limit.
    if (::getaddrinfo(address.host.c_str(), port.c_str(), &hints, &lookup->addresses) == 0) {
        lookup->done = true;
        return Waited::done;
    }
    // getaddrinfo() promises nothing about the pointer after a failure, and the destructor frees
    // whatever is not null.
    lookup->addresses = nullptr;
    hints.ai_flags = AI_NUMERICSERV;
    // Everything is captured by value because resolve() may have returned long before the thread
    // ends. Its copy of the shared pointer keeps the Lookup alive until then, and a late result is
    // freed with it.
    std::thread([lookup, hints, host = address.host, port] {
        addrinfo *found = nullptr;
        const int result = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
        // Taken after the blocking call: held during it, the mutex would keep the waiter from
        // looking at the stop request and the deadline.
        const std::lock_guard<std::mutex> hold(lookup->mutex);
        lookup->result = result;
        lookup->addresses = result == 0 ? found : nullptr;
        lookup->done = true;
        lookup->ended.notify_all();
    }).detach();
    const Clock::time_point deadline = Clock::now() + limit;
    std::unique_lock<std::mutex> hold(lookup->mutex);
    // done is tested first, so a result that has arrived wins over a stop request or an expired
    // limit. wait_for() gives up the mutex while it sleeps; the limit can be overrun by about one
    // step.
    while (!lookup->done) {
        if (stopRequested() != StopLevel::none) return Waited::stopped;
        if (Clock::now() >= deadline) return Waited::timedOut;
        lookup->ended.wait_for(hold, kStep);
    }
    return Waited::done;
}

// The numeric form goes into the lock file's name, so two host names that lead to the same address
// meet at the same lock.
std::string numericHost(const sockaddr *address, socklen_t length) {
    char host[NI_MAXHOST];
    if (::getnameinfo(address, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) return "unknown";
    return host;
}

// A configured directory is taken without a check. lstat() keeps a symbolic link at /run/lock from
// passing as a directory, and creating a file there needs both write and search permission.
std::string lockDirectory(const SocketLimits &limits) {
    if (!limits.lockDirectory.empty()) return limits.lockDirectory;
    struct stat info {};
    if (::lstat("/run/lock", &info) == 0 && S_ISDIR(info.st_mode) && ::access("/run/lock", W_OK | X_OK) == 0)
        return "/run/lock";
    return "/tmp";
}

// The lock file of one printer address, shared by every user of this
// machine: never through a link (O_NOFOLLOW), only a regular file, opened
// without O_CREAT when it exists (a shared directory may refuse O_CREAT on
// another user's file) and readable by all when created.
struct AddressLock {
    int fd = -1;
    std::unique_ptr<OutputLock> lock;
    AddressLock() = default;
    AddressLock(const AddressLock &) = delete;
    AddressLock &operator=(const AddressLock &) = delete;
    ~AddressLock() { release(); }
    // May be called twice: SocketOutput::close() calls it and the destructor does again. The lock
    // goes before the descriptor it was taken on.
    void release() {
        lock.reset();
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    // On failure *error is set and the destructor closes whatever was opened.
    bool take(const std::string &directory, const std::string &hostPort, const std::string &name, Error *error) {
        std::string file = hostPort;
        // A slash would turn the rest of the name into a path below the directory.
        std::replace(file.begin(), file.end(), '/', '_');
        const std::string path = directory + "/vorl-socket-" + file + ".lock";
        // O_NONBLOCK keeps open() from hanging when a FIFO lies under this name; the S_ISREG test
        // below then refuses it.
        constexpr int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
        // Another process can create the file between the two opens, or remove it again. EEXIST
        // therefore goes back to the plain open, three rounds at most; any other error ends the
        // loop at once.
        for (int attempt = 0; fd < 0 && attempt < 3; ++attempt) {
            fd = ::open(path.c_str(), flags);
            if (fd < 0 && errno == ENOENT) {
                fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0644);
                // The mode given to open() is cut by the umask: with 077, 0644 would become 0600
                // and other users could not open the file to lock it.
                if (fd >= 0) ::fchmod(fd, 0644);
                if (fd < 0 && errno == EEXIST) continue;
            }
            if (fd < 0) break;
        }
        struct stat info {};
        // fstat() looks at the file that was opened, not at whatever the path names by now.
        if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            const int cause = fd < 0 ? errno : EINVAL;
            return host::fail(
                error, ErrorKind::printer,
                format(_("cannot lock %1$s with %2$s: %3$s; nothing was sent"), {name, path, errnoWords(cause)}));
        }
        lock = lockOutput(fd, name, error);
        return lock != nullptr;
    }
};

enum class Connected { yes, no, stopped };

// Connects fd to address within limit, hearing stop requests; *cause is
// the errno when it fails (ETIMEDOUT after the limit).
Connected connectWithin(int fd, const addrinfo &address, milliseconds limit, int *cause) {
    // fd must be non-blocking, or this call could outlast the limit and miss a stop request. The
    // caller keeps fd and closes it unless the answer is yes.
    if (::connect(fd, address.ai_addr, address.ai_addrlen) == 0) return Connected::yes;
    // After EINTR the connection goes on being made in the background, just as after EINPROGRESS,
    // so both go on to the wait.
    if (errno != EINPROGRESS && errno != EINTR) {
        *cause = errno;
        return Connected::no;
    }
    const Clock::time_point deadline = Clock::now() + limit;
    for (;;) {
        if (stopRequested() != StopLevel::none) return Connected::stopped;
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            *cause = ETIMEDOUT;
            return Connected::no;
        }
        pollfd watch{fd, POLLOUT, 0};
        // Sleeps for the shorter of the time left and one step: a limit of 500 ms is waited out in
        // about 200, 200 and 100 ms.
        const int ready = ::poll(&watch, 1, static_cast<int>(std::min(left, kStep).count()));
        if (ready < 0 && errno != EINTR) {
            *cause = errno;
            return Connected::no;
        }
        if (ready <= 0) continue;
        // poll() also wakes for a connection that failed, so being ready proves nothing; SO_ERROR
        // tells which it was.
        int problem = 0;
        socklen_t size = sizeof problem;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &problem, &size) != 0) problem = errno;
        if (problem == 0) return Connected::yes;
        *cause = problem;
        return Connected::no;
    }
}

// The state of a connection that is over (TCP_CLOSE, which the system's
// tcp_info header leaves out).
constexpr uint8_t kTcpClosed = 7;

// Owns the connected descriptor and the address lock. Both are let go in close(), reached from
// finish() and from the destructor, so an output dropped without finish() frees the address too.
class SocketOutput final : public NonBlockingOutput {
public:
    SocketOutput(std::string name, int fd, std::unique_ptr<AddressLock> lock, milliseconds closeWait)
        : NonBlockingOutput(std::move(name), OutputRole::printer, fd), lock_(std::move(lock)), closeWait_(closeWait) {}
    ~SocketOutput() override { close(); }

    bool finish(Error *error) override {
        // The buffered bytes must be out before endJob() shuts down the sending side, as nothing
        // can be sent after that.
        bool ended = PrinterOutput::finish(error);
        if (ended && stopRequested() != StopLevel::now) ended = endJob(error);
        close();
        return ended;
    }

protected:
    ssize_t writeSome(const uint8_t *bytes, size_t length) override {
        // Without MSG_NOSIGNAL, sending on a link the printer closed would raise SIGPIPE, which by
        // default ends the whole program instead of giving EPIPE.
        return ::send(fd_, bytes, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    }

    void writeFailed(WriteFailure failure, int cause) override {
        if (failure == WriteFailure::stopped) {
            stoppedAtOnce(OutputAction::stoppedWriting);
        } else {
            linkBroke(cause);
        }
    }

    // A first stop request while the printer takes nothing: the job goes
    // on, and the run hears why it does not end.
    void waited(size_t length) override {
        // Counts the bytes still in the system's buffers plus those not yet handed over: with
        // 65536 delivered, 61440 acknowledged and a length of 4096, the notice says 8192.
        if (stopRequested() == StopLevel::afterJob) tellStopWaits(delivered_ - acknowledged() + length);
    }

private:
    // The bytes the printer acknowledged: what it took (the system counts
    // the connection's opening as one).
    uint64_t acknowledged() const {
        // An older kernel fills in a shorter tcp_info, so the returned size must reach past
        // tcpi_bytes_acked before the field counts. When the number can't be had, the answer is 0,
        // the same as for nothing acknowledged.
        tcp_info info{};
        socklen_t size = sizeof info;
        if (::getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
            size < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked || info.tcpi_bytes_acked == 0) {
            return 0;
        }
        // The cap is needed after the half-close, whose end mark is acknowledged as one more byte:
        // for a job of 1000 bytes the counter reaches 1002, less one is 1001, capped to 1000.
        // endJob() compares for equality and relies on this.
        return std::min<uint64_t>(info.tcpi_bytes_acked - 1, delivered_);
    }

    // The errno of a link the printer broke (a reset, also one already
    // reported and gone from the socket), else 0.
    int linkProblem() const {
        // Reading SO_ERROR clears it, and a failed send or receive may have taken the error
        // already. What remains then is the closed state; with bytes unacknowledged it counts as a
        // reset, with all acknowledged as a normal end.
        int problem = 0;
        socklen_t size = sizeof problem;
        if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &problem, &size) == 0 && problem != 0) return problem;
        tcp_info info{};
        size = sizeof info;
        if (::getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_state == kTcpClosed &&
            acknowledged() < delivered_) {
            return ECONNRESET;
        }
        return 0;
    }

    // A stop at once: what counts as sent is what the printer acknowledged,
    // not what waits for it in the system's buffers.
    void stoppedAtOnce(OutputAction action) {
        // Lowered because delivered_ stands for the bytes that reached the printer: with 65536
        // handed to the system and 40000 acknowledged, it becomes 40000.
        delivered_ = acknowledged();
        fail(ECANCELED, action);
    }

    // Once per output: a first stop request waits for the printer, which
    // has not taken missing bytes of the job yet.
    void tellStopWaits(uint64_t missing) {
        // waited() and endJob() share this flag, so a stop request announced during writing is not
        // announced again during the final wait.
        if (toldStop_) return;
        toldStop_ = true;
        outputNotice(format(_("finishing the job being sent: %1$s has not taken %2$s bytes of it yet; a second stop "
                              "request ends it at once"),
                            {name_, std::to_string(missing)}));
    }

    // Leaves delivered_ as it is, unlike stoppedAtOnce(), so that the sentence can name both
    // numbers. It asks the socket for the acknowledged count, so it must run before close().
    void linkBroke(int cause) {
        fail(format(_("the link to %1$s broke: %2$s; the printer took %3$s of the %4$s bytes sent"),
                    {name_, errnoWords(cause), std::to_string(acknowledged()), std::to_string(delivered_)}));
    }

    // The half-close, then the wait for the printer to acknowledge every
    // byte and close its side (what it sends back is read and dropped). A
    // printer that acknowledged everything and keeps its side open past
    // closeWait_ took the job all the same.
    bool endJob(Error *error) {
        // Queued bytes still go out, followed by the end mark, and receiving stays possible. On
        // this and the other failure paths the failure is recorded first, so failed(error) fills
        // *error and returns true, and endJob() returns false.
        if (::shutdown(fd_, SHUT_WR) != 0) {
            linkBroke(errno);
            return !failed(error);
        }
        // True once the printer closed its side. That alone does not end the job: bytes may still
        // be unacknowledged.
        bool closed = false;
        uint64_t took = acknowledged();
        // When the acknowledged count last grew. Both the stall notice and closeWait_ are measured
        // from here, so a slow printer that keeps taking bytes does not use up the wait.
        Clock::time_point progress = Clock::now();
        bool noticed = false;
        for (;;) {
            const StopLevel stop = stopRequested();
            if (stop == StopLevel::now) {
                stoppedAtOnce(OutputAction::stoppedWaiting);
                return !failed(error);
            }
            // The job is in the system's buffers: a first stop request waits
            // on for the printer to take it, and says so.
            if (stop == StopLevel::afterJob && took != delivered_) tellStopWaits(delivered_ - took);
            // Any growth restarts the clock and clears noticed, so a later stall is announced
            // anew.
            if (const uint64_t now = acknowledged(); now != took) {
                took = now;
                progress = Clock::now();
                if (noticed) takesDataAgain();
                noticed = false;
            }
            if (const int problem = linkProblem(); problem != 0) {
                linkBroke(problem);
                return !failed(error);
            }
            const bool all = took == delivered_;
            // With everything acknowledged, the printer's close ends the wait at once, otherwise
            // closeWait_ does: if the last bytes were acknowledged at 3 s and closeWait_ is 5 s,
            // the job counts as taken at about 8 s.
            if (all && (closed || Clock::now() - progress >= closeWait_)) return true;
            if (!all && !noticed) noticed = stallNotice(progress);
            // Once the printer closed its side, only its acknowledgements
            // are awaited.
            pollfd watch{closed ? -1 : fd_, POLLIN, 0};
            // poll() ignores a descriptor of -1, so after the printer's close this is a plain 200
            // ms sleep. Watching the socket further would report its end of data at once each time
            // and make the loop spin.
            const int ready = ::poll(&watch, 1, static_cast<int>(kStep.count()));
            if (ready < 0 && errno != EINTR) {
                linkBroke(errno);
                return !failed(error);
            }
            if (ready <= 0) continue;
            // The replies must be read although nobody uses them: the printer's close shows only
            // behind them, and closing a socket with unread data resets the connection.
            uint8_t reply[4096];
            const ssize_t got = ::recv(fd_, reply, sizeof reply, MSG_DONTWAIT);
            if (got == 0) {
                closed = true;
            } else if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                linkBroke(errno);
                return !failed(error);
            }
        }
    }

    // May be called twice, as finish() and the destructor both do. The connection is closed before
    // the lock is released, so a run waiting for the address does not get it while this link is
    // still open.
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (lock_) lock_->release();
    }

    std::unique_ptr<AddressLock> lock_;
    // How long a printer that has acknowledged everything may keep its side open before the job
    // counts as taken.
    milliseconds closeWait_;
    bool toldStop_ = false;
};

}  // namespace

// On nullopt *error says what was wrong. Without a port in the value, the port keeps the default
// of SocketAddress.
std::optional<SocketAddress> parseSocketValue(std::string_view value, Error *error) {
    if (!value.starts_with(kSocketPrefix)) {
        badAddress(value, error);
        return std::nullopt;
    }
    std::string_view rest = value.substr(kSocketPrefix.size());
    if (rest.ends_with('/')) rest.remove_suffix(1);
    if (rest.empty()) {
        fail(error, ErrorKind::usage, _("socket:// needs the printer's address: socket://HOST or socket://HOST:PORT"));
        return std::nullopt;
    }
    SocketAddress address;
    std::string_view port;
    // The brackets keep the colons of an IPv6 address apart from the one before the port.
    if (rest.front() == '[') {
        const size_t close = rest.find(']');
        if (close == std::string_view::npos) {
            badAddress(value, error);
            return std::nullopt;
        }
        // In "[a::b]:9100" the closing bracket is at index 5, so the 4 characters from index 1 are
        // the host.
        address.host = std::string(rest.substr(1, close - 1));
        in6_addr parsed{};
        // Only what an IPv6 address is written with: inet_pton reads up to a
        // NUL, which would leave the rest of the value unchecked.
        const bool v6Characters = std::all_of(address.host.begin(), address.host.end(), [](char c) {
            // A zone suffix such as %eth0 is refused by this too, since % is not in the set.
            return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.';
        });
        if (!v6Characters || ::inet_pton(AF_INET6, address.host.c_str(), &parsed) != 1) {
            badAddress(value, error);
            return std::nullopt;
        }
        rest.remove_prefix(close + 1);
        // After the bracket comes either nothing or a colon and a port.
        if (!rest.empty()) {
            if (rest.front() != ':') {
                badAddress(value, error);
                return std::nullopt;
            }
            port = rest.substr(1);
            if (port.empty()) {
                badAddress(value, error);
                return std::nullopt;
            }
        }
    } else {
        // The first colon splits host from port. An IPv6 address without brackets fails for that
        // reason: "a::b" gives the host "a" and the port ":b", which is no number.
        const size_t colon = rest.find(':');
        const std::string_view host = rest.substr(0, colon);
        // 253 characters is the longest a DNS name can be when written out.
        if (host.empty() || host.size() > 253 || !std::all_of(host.begin(), host.end(), hostNameCharacter)) {
            badAddress(value, error);
            return std::nullopt;
        }
        address.host = std::string(host);
        if (colon != std::string_view::npos) {
            port = rest.substr(colon + 1);
            // "lab:" is refused, not read as a wish for the default port.
            if (port.empty()) {
                badAddress(value, error);
                return std::nullopt;
            }
        }
    }
    // Host names and IPv6 addresses in one case.
    std::transform(address.host.begin(), address.host.end(), address.host.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    if (!port.empty()) {
        unsigned number = 0;
        // from_chars() skips no blanks and stops at the first character that is no digit, so the
        // end must be checked: "9100x" parses as 9100 but stops early. "70000" parses whole and
        // falls to the range test.
        const auto [end, problem] = std::from_chars(port.data(), port.data() + port.size(), number);
        if (problem != std::errc() || end != port.data() + port.size() || number < 1 || number > 65535 ||
            port.front() == '+') {
            fail(error, ErrorKind::usage,
                 format(_("%1$s: the port must be a number from 1 to 65535"), {visibleText(value)}));
            return std::nullopt;
        }
        address.port = static_cast<uint16_t>(number);
    }
    return address;
}

// A colon in the host marks IPv6, as a parsed host name cannot contain one. The brackets go back
// on, so that the result can be parsed again: "a::b" with port 9100 becomes "[a::b]:9100".
std::string socketHostPort(const SocketAddress &address) {
    const bool v6 = address.host.find(':') != std::string::npos;
    return (v6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
}

std::string socketValue(const SocketAddress &address) { return std::string(kSocketPrefix) + socketHostPort(address); }

// Returns null with *error set when stopped, when the name is not found, when a lock is refused or
// when no address accepts the connection.
std::unique_ptr<PrinterOutput> openSocketOutput(const SocketAddress &address, const SocketLimits &limits,
                                                Error *error) {
    const std::string name = socketValue(address);
    const std::string where = socketHostPort(address);
    const auto stopped = [&] {
        fail(error, ErrorKind::cancelled, format(_("stopped while opening %1$s; nothing was sent"), {name}));
        return nullptr;
    };
    // Holds the address list that the loop below walks through, so it must outlive the loop.
    std::shared_ptr<Lookup> lookup;
    switch (resolve(address, limits.resolve, &lookup)) {
        case Waited::stopped:
            return stopped();
        case Waited::timedOut:
            fail(error, ErrorKind::printer,
                 format(_("no printer answers at %1$s: its name was not found within %2$s s; is it on and on this "
                          "network?"),
                        {where, std::to_string(limits.resolve.count() / 1000)}));
            return nullptr;
        case Waited::done:
            break;
    }
    if (lookup->addresses == nullptr) {
        fail(error, ErrorKind::printer,
             format(_("no printer answers at %1$s: its name is not known (%2$s); is it on and on this network?"),
                    {where, ::gai_strerror(lookup->result)}));
        return nullptr;
    }
    const std::string directory = lockDirectory(limits);
    // Overwritten by each address that fails, so the final message gives the reason of the last
    // one tried.
    int cause = ECONNREFUSED;
    for (const addrinfo *candidate = lookup->addresses; candidate != nullptr; candidate = candidate->ai_next) {
        std::string numeric = numericHost(candidate->ai_addr, candidate->ai_addrlen);
        // The lock is named after the resolved address and the port, not after the name the user
        // wrote.
        SocketAddress resolved{numeric, address.port};
        // A new lock for each address: when the attempt fails, it is released at the end of the
        // round, before the next address is tried.
        auto lock = std::make_unique<AddressLock>();
        // Locking comes before connecting, so a run that does not get the lock never opens a
        // connection to the printer. A refused lock ends the whole attempt; the remaining
        // addresses are not tried.
        if (!lock->take(directory, socketHostPort(resolved), name, error)) return nullptr;
        const int fd = ::socket(candidate->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            cause = errno;
            continue;
        }
        // The connect limit holds for each address by itself: three silent addresses with a limit
        // of 5 s take about 15 s.
        switch (connectWithin(fd, *candidate, limits.connect, &cause)) {
            case Connected::yes:
                return std::make_unique<SocketOutput>(name, fd, std::move(lock), limits.closeWait);
            case Connected::stopped:
                ::close(fd);
                return stopped();
            case Connected::no:
                ::close(fd);
                // Leaves the switch, not the loop: the next address follows.
                break;
        }
    }
    fail(error, ErrorKind::printer,
         format(_("no printer answers at %1$s (%2$s); is it on and on this network?"), {where, errnoWords(cause)}));
    return nullptr;
}

// One deadline covers the lookup and all the addresses together, unlike in openSocketOutput(). No
// lock is taken, so the probe does not wait for or disturb the holder of one.
bool socketAnswers(const SocketAddress &address, milliseconds limit, Error *error) {
    const std::string where = socketHostPort(address);
    const Clock::time_point deadline = Clock::now() + limit;
    const auto stopped = [&] {
        return fail(error, ErrorKind::cancelled, format(_("stopped before the printer at %1$s answered"), {where}));
    };
    const auto silent = [&] {
        // Rounded up, so that a limit of 1500 ms reads as 2 s and one of 200 ms as 1 s, not 0.
        return fail(error, ErrorKind::printer,
                    format(_("no answer within %1$s s"), {std::to_string((limit.count() + 999) / 1000)}));
    };
    std::shared_ptr<Lookup> lookup;
    switch (resolve(address, limit, &lookup)) {
        case Waited::stopped:
            return stopped();
        case Waited::timedOut:
            return silent();
        case Waited::done:
            break;
    }
    if (lookup->addresses == nullptr) {
        return fail(error, ErrorKind::printer,
                    format(_("its name is not known (%1$s)"), {::gai_strerror(lookup->result)}));
    }
    int cause = ECONNREFUSED;
    for (const addrinfo *candidate = lookup->addresses; candidate != nullptr; candidate = candidate->ai_next) {
        // What the lookup and earlier addresses used is gone: with a limit of 3000 ms and 1000 ms
        // spent, this address gets 2000 ms.
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return silent();
        const int fd = ::socket(candidate->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            cause = errno;
            continue;
        }
        const Connected connected = connectWithin(fd, *candidate, left, &cause);
        ::close(fd);
        // An accepted connection is answer enough; it has been closed again without a byte sent.
        if (connected == Connected::yes) return true;
        if (connected == Connected::stopped) return stopped();
    }
    // A timeout on the last address tried is worded like the deadline running out, not with the
    // system's text.
    if (cause == ETIMEDOUT) return silent();
    return fail(error, ErrorKind::printer, errnoWords(cause));
}

}  // namespace vorl::host
