#include "apps/serve/http_server.h"

#include <microhttpd.h>
#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>

namespace vorl::serve {

// One request in progress. Once tooLarge is set it stays set, so the answer is 413 even if later
// parts of the body would fit.
struct HttpServer::Pending {
    Request request;
    bool tooLarge = false;
};

namespace {

constexpr const char *kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "form-action 'self'; frame-ancestors 'none'; base-uri 'none'";

// About the size of an answer's status line and headers.
constexpr size_t kHeaderBytes = 1024;

std::string header(MHD_Connection *connection, const char *name) {
    const char *value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
    return value != nullptr ? value : "";
}

// Runs once for each query argument. A key without a value is stored with an empty one, and
// emplace keeps the first value of a repeated key.
MHD_Result collectQuery(void *cls, MHD_ValueKind, const char *key, const char *value) {
    auto *fields = static_cast<Fields *>(cls);
    if (key != nullptr) fields->emplace(key, value != nullptr ? value : "");
    return MHD_YES;
}

// The security headers are added here, so the handler's answers and the 413 refusals alike carry
// them.
MHD_Result queue(MHD_Connection *connection, Response response) {
    HttpServer::addSecurityHeaders(&response);
    // The library needs its own copy of the body, because response is destroyed on return while
    // sending may still be under way.
    MHD_Response *reply =
        MHD_create_response_from_buffer(response.body.size(), response.body.data(), MHD_RESPMEM_MUST_COPY);
    if (reply == nullptr) return MHD_NO;
    if (!response.contentType.empty()) MHD_add_response_header(reply, "Content-Type", response.contentType.c_str());
    for (const auto &[name, value] : response.headers) MHD_add_response_header(reply, name.c_str(), value.c_str());
    const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(response.status), reply);
    // Gives up only this function's reference; a queued response keeps one of its own.
    MHD_destroy_response(reply);
    return queued;
}

// The answer to a request that is in (last: the connection's last one); its
// deadline starts as it is handed to the library, which sends it once this
// call returns.
MHD_Result answer(HttpServer *server, MHD_Connection *connection, bool last, Response response) {
    if (last) response.headers.emplace_back("Connection", "close");
    server->guard().sending(connection, response.body.size() + kHeaderBytes, ConnectionGuard::Clock::now());
    return queue(connection, std::move(response));
}

// The request is in: from now until its answer is sent, the request's
// deadline does not run (an answer may wait for the wizard's next page).
bool requestIn(HttpServer *server, MHD_Connection *connection, bool session) {
    return server->guard().requestIn(connection, session, ConnectionGuard::Clock::now());
}

MHD_Result onRequest(void *cls, MHD_Connection *connection, const char *url, const char *method, const char *,
                     const char *upload, size_t *uploadSize, void **state) {
    auto *server = static_cast<HttpServer *>(cls);
    if (*state == nullptr) {
        auto pending = std::make_unique<HttpServer::Pending>();
        Request &request = pending->request;
        request.method = method;
        request.path = url;
        MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, collectQuery, &request.query);
        request.host = header(connection, MHD_HTTP_HEADER_HOST);
        request.origin = header(connection, "Origin");
        request.cookie = cookieValue(header(connection, MHD_HTTP_HEADER_COOKIE), server->cookieName());
        request.contentType = header(connection, MHD_HTTP_HEADER_CONTENT_TYPE);
        // A body announced too large is refused before any of it is read.
        const std::string length = header(connection, MHD_HTTP_HEADER_CONTENT_LENGTH);
        size_t announced = 0;
        if (!length.empty()) {
            const auto [rest, error] = std::from_chars(length.data(), length.data() + length.size(), announced);
            if (error != std::errc{} || rest != length.data() + length.size()) announced = SIZE_MAX;
        }
        const bool refuse = announced > server->limits().bodyBytes;
        *state = pending.release();
        if (refuse) return answer(server, connection, requestIn(server, connection, false), Response::empty(413));
        return MHD_YES;
    }
    auto &pending = *static_cast<HttpServer::Pending *>(*state);
    if (*uploadSize != 0) {
        if (pending.request.body.size() + *uploadSize > server->limits().bodyBytes) {
            pending.tooLarge = true;
        } else {
            pending.request.body.append(upload, *uploadSize);
        }
        *uploadSize = 0;
        return MHD_YES;
    }
    // The whole request is in; one with a valid session is never closed to
    // make room while it is answered.
    const bool last = requestIn(server, connection, server->knowsSession(pending.request.cookie));
    if (pending.tooLarge) return answer(server, connection, last, Response::empty(413));
    return answer(server, connection, last, server->respond(pending));
}

// Connections beyond the limits are closed as soon as they are accepted, so
// they neither wait in the listen queue nor take a thread; the guard counts
// them per client address too (the library's own count would include
// connections closed by their client and not yet reaped).
MHD_Result onAccept(void *cls, const sockaddr *address, socklen_t length) {
    std::string client;
    if (address != nullptr && address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(address);
        client.assign(reinterpret_cast<const char *>(&in->sin_addr), sizeof in->sin_addr);
    } else if (address != nullptr && address->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(address);
        client.assign(reinterpret_cast<const char *>(&in6->sin6_addr), sizeof in6->sin6_addr);
    }
    return static_cast<HttpServer *>(cls)->guard().admit(client) ? MHD_YES : MHD_NO;
}

// The library reports a connection closed before it closes its socket.
void onConnection(void *cls, MHD_Connection *connection, void **, MHD_ConnectionNotificationCode code) {
    ConnectionGuard &guard = static_cast<HttpServer *>(cls)->guard();
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        guard.opened(connection, info != nullptr ? info->connect_fd : -1, ConnectionGuard::Clock::now());
    } else {
        guard.closed(connection);
    }
}

void onCompleted(void *cls, MHD_Connection *connection, void **state, MHD_RequestTerminationCode) {
    // Takes back what onRequest released into the state; the pointer may be null, which delete
    // accepts.
    delete static_cast<HttpServer::Pending *>(*state);
    *state = nullptr;
    static_cast<HttpServer *>(cls)->guard().answered(connection, ConnectionGuard::Clock::now());
}

// A connection closed early: its thread sees the end of its stream and the
// library closes it as if the client had.
void shutDown(int fd) {
    // The descriptor still belongs to the library, so it is shut down and not closed: closing
    // would free its number for reuse while the connection's thread still holds it.
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

}  // namespace

void HttpServer::addSecurityHeaders(Response *response) {
    response->headers.emplace_back("Content-Security-Policy", kContentSecurityPolicy);
    response->headers.emplace_back("X-Content-Type-Options", "nosniff");
    response->headers.emplace_back("X-Frame-Options", "DENY");
    // Not "no-referrer": with it a browser names its form posts' origin "null".
    response->headers.emplace_back("Referrer-Policy", "same-origin");
    response->headers.emplace_back("Cache-Control", "no-store");
}

Response HttpServer::respond(Pending &pending) { return handler_(pending.request); }

bool HttpServer::knowsSession(const std::string &cookie) const {
    return !cookie.empty() && knowsSession_ && knowsSession_(cookie);
}

bool HttpServer::start(const ListenAddress &listen, const ServerLimits &limits, const char *cookieName, Handler handler,
                       SessionCheck knowsSession, host::Error *error) {
    limits_ = limits;
    cookieName_ = cookieName;
    handler_ = std::move(handler);
    knowsSession_ = std::move(knowsSession);
    guard_ = std::make_unique<ConnectionGuard>(
        GuardLimits{limits_.connections, limits_.perAddress, limits_.waiting,
                    std::chrono::seconds(limits_.requestSeconds), limits_.answerRate, limits_.answersWithoutSession},
        &shutDown);
    socklen_t length = 0;
    sockaddr_storage address = listen.socketAddress(&length);
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION;
    if (listen.ipv6) flags |= MHD_USE_IPv6;
    errno = 0;
    // The library's own limit is far above ours: it keeps accepting, and
    // onAccept closes what is over ours.
    daemon_ = MHD_start_daemon(flags, listen.port, &onAccept, this, &onRequest, this, MHD_OPTION_SOCK_ADDR,
                               reinterpret_cast<sockaddr *>(&address), MHD_OPTION_CONNECTION_LIMIT,
                               limits_.connections * 4, MHD_OPTION_CONNECTION_TIMEOUT, limits_.idleSeconds,
                               MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits_.headerBytes, MHD_OPTION_LISTEN_BACKLOG_SIZE,
                               16u, MHD_OPTION_STRICT_FOR_CLIENT, 1, MHD_OPTION_NOTIFY_CONNECTION, &onConnection, this,
                               MHD_OPTION_NOTIFY_COMPLETED, &onCompleted, this, MHD_OPTION_END);
    if (daemon_ == nullptr) {
        const int code = errno;
        return host::fail(error, host::ErrorKind::usage,
                          "cannot listen on " + listen.authority(listen.port) +
                              (code != 0 ? std::string(": ") + std::strerror(code) : std::string()));
    }
    const MHD_DaemonInfo *info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
    port_ = info != nullptr ? info->port : listen.port;
    stop_ = false;
    deadlines_ = std::thread([this] {
        std::unique_lock lock(stopMutex_);
        while (!stopping_.wait_for(lock, std::chrono::milliseconds(250), [this] { return stop_; })) {
            guard_->expire(ConnectionGuard::Clock::now());
        }
    });
    return true;
}

// Repeated calls, and a call after a failed start, do nothing because both steps test for
// something to end. The guard is kept: the daemon's callbacks use it during shutdown, and
// connectionCounts can read it afterwards.
void HttpServer::stop() {
    if (deadlines_.joinable()) {
        {
            std::lock_guard lock(stopMutex_);
            // Set under the mutex so that the change cannot fall between the thread's check and
            // its sleep, where the wakeup would be lost.
            stop_ = true;
        }
        stopping_.notify_all();
        deadlines_.join();
    }
    if (daemon_ != nullptr) MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
}

}  // namespace vorl::serve
