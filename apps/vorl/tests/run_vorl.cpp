/*
 * Starts a program in a child process and gathers for a test what it prints and how it ended.
 * runVorl forks, then feeds stdin and collects both output pipes in one poll loop; runOnTerminal
 * takes over when a single pseudo-terminal is to carry all three streams. Either way the child
 * sets itself up in execChild, where a failed step can only show as an exit status, and the parent
 * passes the text gathered so far to Signals after each read.
 */
#include "apps/vorl/tests/run_vorl.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vorl::test {

namespace {

// Close-on-exec leaves the program only the copies dup2 makes. Otherwise it would hold the write
// end of its own stdin and never read end of file there.
void makePipe(int fds[2]) {
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

// Zero keeps the inherited limit. Soft and hard limit are set alike, so an unprivileged program
// cannot raise its own again.
void limit(int resource, uint64_t value) {
    if (value == 0) return;
    const rlimit bound{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
    if (::setrlimit(resource, &bound) != 0) _exit(125);
}

// The settings and the maintenance history of the program under test: a
// directory of the test process's own, never the real home's, removed when
// the test program ends.
const std::string &testHome() {
    // Created on the first call, which must come before the fork: the child leaves by exec or
    // _exit, neither of which runs the destructor that removes the directory.
    static const TempDir home;
    return home.path();
}

// Runs in the child and never returns. Status 125 means a limit or the change of user failed, 126
// a file or the working directory, 127 the exec itself. A negative descriptor leaves that stream
// as it is, which the terminal run relies on.
[[noreturn]] void execChild(const Invocation &invocation, const std::string &cwd, const std::string &home, int in,
                            int out, int err) {
    // Opened before chdir, so a relative stdinPath starts from the test's directory, while a
    // relative stdoutPath, opened after it, starts from cwd.
    if (!invocation.stdinPath.empty()) {
        in = ::open(invocation.stdinPath.c_str(), O_RDONLY);
        if (in < 0) _exit(126);
    }
    if (in >= 0) ::dup2(in, STDIN_FILENO);
    if (out >= 0) ::dup2(out, STDOUT_FILENO);
    if (err >= 0) ::dup2(err, STDERR_FILENO);
    if (::chdir(cwd.c_str()) != 0) _exit(126);
    ::signal(SIGPIPE, SIG_DFL);  // as a shell starts it; the test itself ignores it
    limit(RLIMIT_CPU, invocation.cpuSeconds);
    limit(RLIMIT_FSIZE, invocation.fileSizeBytes);
    if (!kSanitized) limit(RLIMIT_AS, invocation.addressSpaceBytes);
    if (!invocation.stdoutPath.empty()) {
        const int file = ::open(invocation.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (file < 0 || ::dup2(file, STDOUT_FILENO) < 0) _exit(126);
        ::close(file);
    }
    if (invocation.noStdout) ::close(STDOUT_FILENO);
    ::setenv("SOURCE_DATE_EPOCH", kEpoch, 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::unsetenv("COLORTERM");
    ::unsetenv("LANG");
    ::unsetenv("LC_MESSAGES");
    ::unsetenv("VORL_PRINTER");
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
    ::unsetenv("LANGUAGE");  // honoured under C.UTF-8
    // No system bus, so no Avahi daemon: vorl devices browses no real
    // network (tests with a daemon of their own name their bus in env).
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + home + "/no-system-bus").c_str(), 1);
    // Applied after the defaults, so a test's entry wins. An empty value removes the variable, so
    // a variable cannot be set to empty this way.
    for (const auto &[name, value] : invocation.env) {
        if (value.empty()) {
            ::unsetenv(name.c_str());
        } else {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
    }
    // execv takes pointers to writable characters, hence the copies. The pointers hold because
    // args is not resized once they are taken.
    std::vector<char *> argv;
    std::string binary = invocation.binary;
    argv.push_back(binary.data());
    std::vector<std::string> args = invocation.args;
    for (std::string &arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // Groups go first and the user last: without root's rights the group calls would fail. The
    // files above are already open by then, with the test's own rights.
    if (invocation.asUser != 0 &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(invocation.asUser, invocation.asUser, invocation.asUser) != 0 ||
         ::setresuid(invocation.asUser, invocation.asUser, invocation.asUser) != 0)) {
        _exit(125);
    }
    ::execv(binary.c_str(), argv.data());
    _exit(127);
}

// Sends the next signal once its text has been seen.
class Signals {
public:
    // Keeps a reference to the list, so the invocation must outlive this object.
    Signals(const Invocation &invocation, pid_t child) : signals_(invocation.signals), child_(child) {}
    // Searches all text since the last signal, not just the newest piece, so a text split between
    // two reads is found. After a signal both offsets move to the end: the next text counts only
    // in output gathered later.
    void seen(const Result &result) {
        while (next_ < signals_.size() && (result.out.find(signals_[next_].first, outFrom_) != std::string::npos ||
                                           result.err.find(signals_[next_].first, errFrom_) != std::string::npos)) {
            ::kill(child_, signals_[next_].second);
            outFrom_ = result.out.size();
            errFrom_ = result.err.size();
            ++next_;
        }
    }

private:
    const std::vector<std::pair<std::string, int>> &signals_;
    pid_t child_;
    size_t next_ = 0;
    size_t outFrom_ = 0;
    size_t errFrom_ = 0;
};

int waitExit(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    // A program killed by SIGINT (2) gives 130, as a shell would report it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Both output streams end up in out; err stays empty and peakRssKiB stays 0.
Result runOnTerminal(const Invocation &invocation) {
    Result result;
    winsize size{};
    size.ws_col = 100;
    size.ws_row = 40;
    int master = -1;
    const std::string &home = testHome();
    const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) throw std::runtime_error("forkpty failed");
    if (child == 0) execChild(invocation, invocation.cwd.empty() ? "." : invocation.cwd, home, -1, -1, -1);
    if (!invocation.input.empty() &&
        ::write(master, invocation.input.data(), invocation.input.size()) != std::ssize(invocation.input))
        throw std::runtime_error("cannot type on the terminal");
    Signals signals(invocation, child);
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // EIO: the program closed the terminal (it ended).
        if (got <= 0) break;
        result.out.append(buffer, static_cast<size_t>(got));
        signals.seen(result);
    }
    ::close(master);
    result.exitCode = waitExit(child);
    return result;
}

}  // namespace

Result runVorl(const Invocation &invocation) {
    // A program that stops reading its input early must not kill the test.
    ::signal(SIGPIPE, SIG_IGN);
    if (invocation.onTerminal) return runOnTerminal(invocation);
    Result result;
    int in[2], out[2], err[2];
    makePipe(in);
    makePipe(out);
    makePipe(err);
    // The non-blocking flag belongs to the open pipe, not the descriptor, so it survives dup2 and
    // exec: the program gets EAGAIN when the pipe is full.
    if (invocation.slowStdout) {
        ::fcntl(out[1], F_SETPIPE_SZ, 4096);
        ::fcntl(out[1], F_SETFL, ::fcntl(out[1], F_GETFL) | O_NONBLOCK);
    }
    // Closed before the fork, so the child inherits no read end that would keep the pipe alive.
    if (invocation.closedStdout) {
        ::close(out[0]);
        out[0] = -1;
    }
    const std::string &home = testHome();
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) execChild(invocation, invocation.cwd.empty() ? "." : invocation.cwd, home, in[0], out[1], err[1]);
    Signals signals(invocation, child);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);

    size_t written = 0;
    int inFd = in[1];
    if (invocation.input.empty()) {
        ::close(inFd);
        inFd = -1;
    }
    int outFd = out[0];
    int errFd = err[0];
    const size_t piece = invocation.slowStdout ? 100 : invocation.readPiece;
    std::vector<char> buffer(std::max<size_t>(piece, 4096));
    int reads = 0;
    // Ends once all three descriptors are -1, a value poll skips. End of file can arrive because
    // the parent closed its own write ends above.
    while (outFd >= 0 || errFd >= 0 || inFd >= 0) {
        pollfd fds[3] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}, {inFd, POLLOUT, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("poll failed");
        }
        if (fds[2].revents != 0) {
            const ssize_t n = ::write(inFd, invocation.input.data() + written, invocation.input.size() - written);
            if (n > 0) written += static_cast<size_t>(n);
            // A failed write, such as EPIPE from a program that closed its stdin, ends the feeding
            // without failing the run.
            if (n < 0 || written == invocation.input.size()) {
                ::close(inFd);
                inFd = -1;
            }
        }
        for (int i = 0; i < 2; ++i) {
            // A reference, so setting it to -1 below retires outFd or errFd itself.
            int &fd = i == 0 ? outFd : errFd;
            if (fds[i].revents == 0) continue;
            const ssize_t n = ::read(fd, buffer.data(), i == 0 ? piece : buffer.size());
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(buffer.data(), static_cast<size_t>(n));
                if (i == 0 && invocation.onStdout) invocation.onStdout(result.out);
                signals.seen(result);
                // A slow printer: now and then it takes a breath.
                if (i == 0 && invocation.slowStdout && ++reads % 64 == 0) ::usleep(200);
            } else if (n == 0 || errno != EINTR) {
                ::close(fd);
                fd = -1;
            }
        }
    }
    int status = 0;
    rusage usage{};
    // wait4 rather than waitExit, since it also returns this child's resource usage.
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {}
    result.peakRssKiB = usage.ru_maxrss;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// A file that cannot be opened reads as empty, just like an empty one.
std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> readBytes(const std::string &path) {
    const std::string text = readFile(path);
    return {text.begin(), text.end()};
}

bool exists(const std::string &path) { return std::filesystem::exists(path); }

// Sorted because directory_iterator promises no order. Throws when the directory cannot be opened.
std::vector<std::string> listDir(const std::string &path) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(path)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace vorl::test
