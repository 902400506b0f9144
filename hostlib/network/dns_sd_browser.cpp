// Browsing DNS-SD through the Avahi daemon with its client library: one
// browser per type, each new service resolved, the poll loop iterated in
// steps of at most 100 ms that look at the stop request and the time limit.
// The browse ends early once every browser has said all it knows for now
// and nothing is still being resolved. Avahi's client asks the daemon over
// D-Bus with calls that block (up to 25 s when the daemon hangs) and hear
// no signal, so the browse runs in a child process that sends what it found
// through a pipe: the caller waits for it in steps that look at the stop
// request and the time limit, and kills it when either comes first.
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>
#include <avahi-common/strlst.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "hostlib/core/stop_request.h"
#include "hostlib/network/network_reader.h"
#include "hostlib/text/i18n.h"

namespace vorl::host {

namespace {

using Clock = std::chrono::steady_clock;

// A flood of announcements cannot take more than this.
constexpr size_t kServiceLimit = 256;
// Limits on the TXT items kept per service and on the bytes kept of each string, since both come
// from the network.
constexpr size_t kTxtItemLimit = 64;
constexpr size_t kTextLimit = 255;

// The state shared by the Avahi callbacks, which get it as their data pointer, and the poll loop
// in browseHere. The two counters tell the loop when to end: it runs until both reach zero or
// failed is set.
struct Browse {
    AvahiClient *client = nullptr;
    std::vector<DnsSdService> services;
    size_t browsersWaiting = 0;  // browsers that have not said "all for now"
    size_t resolving = 0;
    bool failed = false;
};

// Copies a C string that may be null, which gives an empty one, and cuts it at kTextLimit bytes;
// the cut can fall inside a UTF-8 character.
std::string bounded(const char *text) {
    if (text == nullptr) return "";
    std::string value(text);
    return value.size() > kTextLimit ? value.substr(0, kTextLimit) : value;
}

// Handles the single answer of one resolver started by browsed. A failed lookup or a service over
// the limit adds nothing, but every path reaches the end, where the resolver is freed and counted
// off; otherwise the loop would wait for it until the time limit.
void resolved(AvahiServiceResolver *resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event, const char *name,
              const char *type, const char *, const char *host, const AvahiAddress *address, uint16_t port,
              AvahiStringList *txt, AvahiLookupResultFlags, void *data) {
    auto *browse = static_cast<Browse *>(data);
    if (event == AVAHI_RESOLVER_FOUND && address != nullptr && browse->services.size() < kServiceLimit) {
        DnsSdService service;
        service.type = bounded(type);
        service.name = bounded(name);
        service.host = bounded(host);
        char text[AVAHI_ADDRESS_STR_MAX] = {};
        avahi_address_snprint(text, sizeof(text), address);
        service.address = text;
        service.port = port;
        for (AvahiStringList *item = txt; item != nullptr && service.txt.size() < kTxtItemLimit;
             item = avahi_string_list_get_next(item)) {
            // TXT items are built from pointer and size because they may contain zero bytes, at
            // which a C string would stop.
            service.txt.emplace_back(reinterpret_cast<const char *>(avahi_string_list_get_text(item)),
                                     std::min<size_t>(avahi_string_list_get_size(item), kTextLimit));
        }
        // One service can be found through several interfaces or protocols. Entries that agree in
        // type, name, address and port are kept once, while the same printer at an IPv4 and an
        // IPv6 address stays as two entries.
        const bool known = std::any_of(browse->services.begin(), browse->services.end(), [&](const DnsSdService &s) {
            return s.type == service.type && s.name == service.name && s.address == service.address &&
                   s.port == service.port;
        });
        if (!known) browse->services.push_back(std::move(service));
    }
    avahi_service_resolver_free(resolver);
    --browse->resolving;
}

// Turns browser events into work for the loop: a new service starts a resolver, and the "all for
// now" event takes one browser off the waiting count.
void browsed(AvahiServiceBrowser *, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
             const char *name, const char *type, const char *domain, AvahiLookupResultFlags, void *data) {
    auto *browse = static_cast<Browse *>(data);
    switch (event) {
        case AVAHI_BROWSER_NEW:
            // This bounds the resolvers in flight, not the total started; the length of the list
            // is bounded in resolved. Only a resolver that was really created is counted, since no
            // answer would come to count off another.
            if (browse->resolving < kServiceLimit &&
                avahi_service_resolver_new(browse->client, interface, protocol, name, type, domain, AVAHI_PROTO_UNSPEC,
                                           static_cast<AvahiLookupFlags>(0), resolved, browse) != nullptr) {
                ++browse->resolving;
            }
            break;
        case AVAHI_BROWSER_ALL_FOR_NOW:
            // The count is unsigned, so the test keeps it from wrapping to a huge value that would
            // hold the loop open.
            if (browse->browsersWaiting > 0) --browse->browsersWaiting;
            break;
        case AVAHI_BROWSER_FAILURE:
            browse->failed = true;
            break;
        default:
            break;
    }
}

// Avahi may call this from inside avahi_client_new, before browse.client is set, so it touches
// nothing but the flag.
void clientChanged(AvahiClient *, AvahiClientState state, void *data) {
    if (state == AVAHI_CLIENT_FAILURE) static_cast<Browse *>(data)->failed = true;
}

// Browses in the calling process. Trouble with Avahi becomes a note in the result, while a stop
// request alone gives nullopt with the error filled.
std::optional<BrowseResult> browseHere(const std::vector<std::string> &types, std::chrono::milliseconds timeLimit,
                                       Error *error) {
    BrowseResult result;
    std::unique_ptr<AvahiSimplePoll, void (*)(AvahiSimplePoll *)> poll(avahi_simple_poll_new(), avahi_simple_poll_free);
    if (!poll) {
        result.note = format(_("no printers on the network listed: %1$s"), {avahi_strerror(AVAHI_ERR_NO_MEMORY)});
        return result;
    }
    // The declaration order matters on early returns: the client is destroyed first, while the
    // poll object it is attached to and the state its callbacks write to still exist.
    Browse browse;
    int code = 0;
    std::unique_ptr<AvahiClient, void (*)(AvahiClient *)> client(
        avahi_client_new(avahi_simple_poll_get(poll.get()), static_cast<AvahiClientFlags>(0), clientChanged, &browse,
                         &code),
        avahi_client_free);
    if (!client) {
        result.note = format(_("no printers on the network listed: %1$s"),
                             {code == AVAHI_ERR_NO_DAEMON ? _("no Avahi daemon runs on this machine")
                                                          : std::string(avahi_strerror(code))});
        return result;
    }
    browse.client = client.get();
    for (const std::string &type : types) {
        // The returned browser is not kept because the client owns it. One that could not be
        // created is not counted, as it would never report "all for now".
        if (avahi_service_browser_new(client.get(), AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type.c_str(), nullptr,
                                      static_cast<AvahiLookupFlags>(0), browsed, &browse) != nullptr) {
            ++browse.browsersWaiting;
        }
    }
    const auto deadline = Clock::now() + timeLimit;
    while (!browse.failed && (browse.browsersWaiting > 0 || browse.resolving > 0)) {
        if (stopRequested() != StopLevel::none) {
            fail(error, ErrorKind::cancelled, _("stopped while looking for printers on the network"));
            return std::nullopt;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Running out of time is no error: whatever has been resolved so far is returned.
        if (left.count() <= 0) break;
        // Waits at most 100 ms, so the stop request is looked at again soon even when nothing
        // arrives; a nonzero return means that the poll loop quit or failed.
        if (avahi_simple_poll_iterate(poll.get(), static_cast<int>(std::min<long>(left.count(), 100))) != 0) break;
    }
    if (browse.failed) {
        // The error number lives in the client, so it must be read before the client is freed.
        // Services already found are still returned beside the note.
        result.note = format(_("no printers on the network listed: %1$s"),
                             {std::string(avahi_strerror(avahi_client_errno(client.get())))});
    }
    // Freeing the client frees its browsers and the resolvers still waiting.
    client.reset();
    result.services = std::move(browse.services);
    return result;
}

// The result through the pipe: strings as a 4-byte length and the bytes.
void put(std::string *out, const std::string &text) {
    // The length goes out in the machine's own byte order, which suits a reader that is the
    // process this one was forked from. A text of 3 bytes takes 7 in the pipe.
    const auto size = static_cast<uint32_t>(text.size());
    out->append(reinterpret_cast<const char *>(&size), sizeof(size));
    out->append(text);
}

// The inverse of put: it moves the view past one string, or returns false when the length or the
// text is cut short. After a failure the view may already be past the length, so the caller must
// give up.
bool take(std::string_view *in, std::string *text) {
    uint32_t size = 0;
    if (in->size() < sizeof(size)) return false;
    // Copied byte by byte because the length can start at any offset, where reading it as a
    // uint32_t could be misaligned.
    std::copy_n(in->data(), sizeof(size), reinterpret_cast<char *>(&size));
    in->remove_prefix(sizeof(size));
    if (in->size() < size) return false;
    text->assign(in->substr(0, size));
    in->remove_prefix(size);
    return true;
}

// Writes the note first, then six strings and the TXT items for each service, with numbers as
// decimal text. No count of services is sent, since deserialized reads until the input ends; the
// field order must be the same in both.
std::string serialized(const BrowseResult &result) {
    std::string out;
    put(&out, result.note);
    for (const DnsSdService &service : result.services) {
        put(&out, service.type);
        put(&out, service.name);
        put(&out, service.host);
        put(&out, service.address);
        put(&out, std::to_string(service.port));
        put(&out, std::to_string(service.txt.size()));
        for (const std::string &item : service.txt) put(&out, item);
    }
    return out;
}

// Empty input gives nullopt, because even an empty note takes four bytes. That is how the parent
// tells a child that had no result from one that found no services.
std::optional<BrowseResult> deserialized(std::string_view in) {
    BrowseResult result;
    if (!take(&in, &result.note)) return std::nullopt;
    while (!in.empty()) {
        DnsSdService service;
        std::string port;
        std::string count;
        if (!take(&in, &service.type) || !take(&in, &service.name) || !take(&in, &service.host) ||
            !take(&in, &service.address) || !take(&in, &port) || !take(&in, &count))
            return std::nullopt;
        service.port = std::atoi(port.c_str());
        // The count comes from the pipe, so it is capped before it drives the loop; resolved
        // stores no more items than this, so the cap drops nothing that serialized wrote.
        for (int i = std::min(std::atoi(count.c_str()), static_cast<int>(kTxtItemLimit)); i > 0; --i) {
            if (!take(&in, &service.txt.emplace_back())) return std::nullopt;
        }
        result.services.push_back(std::move(service));
    }
    return result;
}

void endChild(pid_t child) {
    ::kill(child, SIGKILL);
    // Waiting reaps the child, which would otherwise remain as a zombie; a signal can interrupt
    // the wait, so it is retried. Killing a child that has already exited does no harm, as its
    // process number stays taken until this wait.
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {}
}

}  // namespace

// Runs browseHere in a forked child and collects the serialized result, so a call that blocks in
// Avahi holds up only the child. A stop request ends it with an error, and a child that delivers
// no complete result in time yields a note instead.
std::optional<BrowseResult> browseServices(const std::vector<std::string> &types, std::chrono::milliseconds timeLimit,
                                           Error *error) {
    int pipe[2];
    // Without a pipe or a child process the browse still runs, but in this process, where a
    // blocking call cannot be cut short. Each side closes the pipe end it does not use; if the
    // parent kept its write end open, its read would never report the end of the data.
    if (::pipe2(pipe, O_CLOEXEC) != 0) return browseHere(types, timeLimit, error);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipe[0]);
        ::close(pipe[1]);
        return browseHere(types, timeLimit, error);
    }
    if (child == 0) {
        ::close(pipe[0]);
        // The child's error cannot reach the parent's memory. A cancelled browse therefore sends
        // nothing, and the parent looks at the stop request for itself.
        Error ignored;
        const std::optional<BrowseResult> found = browseHere(types, timeLimit, &ignored);
        const std::string out = found ? serialized(*found) : std::string();
        for (size_t at = 0; at < out.size();) {
            // A pipe may take only part of the data, so writing goes on from the first byte not
            // yet sent, and an interrupted write is tried again.
            const ssize_t n = ::write(pipe[1], out.data() + at, out.size() - at);
            if (n <= 0 && errno != EINTR) break;
            if (n > 0) at += static_cast<size_t>(n);
        }
        // Leaves without running exit handlers or flushing stdio buffers, both copied from the
        // parent, which would otherwise act on them twice.
        _exit(0);
    }
    ::close(pipe[1]);
    // A second for the child to send what it found after its own limit.
    const auto deadline = Clock::now() + timeLimit + std::chrono::seconds(1);
    std::string in;
    bool ended = false;
    while (!ended) {
        if (stopRequested() != StopLevel::none) {
            ::close(pipe[0]);
            endChild(child);
            fail(error, ErrorKind::cancelled, _("stopped while looking for printers on the network"));
            return std::nullopt;
        }
        if (Clock::now() >= deadline) break;
        pollfd ready{pipe[0], POLLIN, 0};
        // A timeout and an interrupted poll both go back to the top, where the stop request and
        // the deadline are looked at again.
        if (::poll(&ready, 1, 100) <= 0) continue;
        char buffer[65536];
        const ssize_t n = ::read(pipe[0], buffer, sizeof(buffer));
        // Once 16 MiB are held, further data is read but dropped, so a child that sends more does
        // not block on a full pipe.
        if (n > 0 && in.size() < (16U << 20)) in.append(buffer, static_cast<size_t>(n));
        ended = n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN);
    }
    ::close(pipe[0]);
    endChild(child);
    // Only input read to its end is decoded. After the deadline the data may be cut off anywhere,
    // so it is discarded and the timeout note takes its place.
    std::optional<BrowseResult> result = ended ? deserialized(in) : std::nullopt;
    if (!result) {
        result.emplace();
        result->note = format(_("no printers on the network listed: %1$s"), {avahi_strerror(AVAHI_ERR_TIMEOUT)});
    }
    return result;
}

}  // namespace vorl::host
