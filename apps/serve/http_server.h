// The HTTP server: libmicrohttpd with a thread per connection, bounded in
// every dimension a client controls (connections in all and per address,
// the time to send a request and to take its answer, answers per
// connection, idle time, request line and headers, body).
// Requests reach the handler as plain Request values; the handler may be
// called from several threads at once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "hostlib/core/error.h"
#include "apps/serve/connection_guard.h"
#include "apps/serve/http_request.h"
#include "apps/serve/listen_address.h"

struct MHD_Daemon;

namespace vorl::serve {

struct ServerLimits {
    unsigned connections = 32;  // more at once are closed at accept, not queued
    unsigned perAddress = 24;   // from one client address
    // Connections still waiting for their request; one more closes the one
    // that has waited longest (see connection_guard.h).
    unsigned waiting = 16;
    unsigned requestSeconds = 5;  // to send a whole request, from the connection or the previous answer
    // An answer must be taken within requestSeconds plus its size at this rate.
    size_t answerRate = 8 * 1024;
    unsigned answersWithoutSession = 8;  // on one connection, then it is closed
    unsigned idleSeconds = 10;           // a connection that sends nothing for this long is closed
    size_t headerBytes = 16 * 1024;      // request line and headers of one request
    size_t bodyBytes = 8 * 1024;         // a form; more is refused with 413
};

using Handler = std::function<Response(const Request &)>;
// Whether a session cookie names an open session (its requests are never
// closed to make room for others).
using SessionCheck = std::function<bool(const std::string &cookie)>;

class HttpServer {
public:
    HttpServer() = default;
    ~HttpServer() { stop(); }
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Binds and starts serving; false with *error when the address cannot be
    // bound. cookieName is the one cookie handed to the handler.
    bool start(const ListenAddress &listen, const ServerLimits &limits, const char *cookieName, Handler handler,
               SessionCheck knowsSession, host::Error *error);

    // The port bound (the chosen one for port 0).
    uint16_t port() const { return port_; }

    // Stops accepting, waits for the connection threads to end.
    void stop();

    // Every response carries these: no script or style but our own, no
    // framing, no type sniffing, no caching, no referrer to other sites.
    static void addSecurityHeaders(Response *response);

    // Internal: what the library calls (public for its C callbacks).
    struct Pending;
    Response respond(Pending &pending);
    bool knowsSession(const std::string &cookie) const;
    const ServerLimits &limits() const { return limits_; }
    ConnectionGuard &guard() { return *guard_; }
    const char *cookieName() const { return cookieName_; }

private:
    MHD_Daemon *daemon_ = nullptr;
    uint16_t port_ = 0;
    ServerLimits limits_;
    const char *cookieName_ = "";
    Handler handler_;
    SessionCheck knowsSession_;
    std::unique_ptr<ConnectionGuard> guard_;
    // Closes the connections whose request is late, a few times a second.
    std::thread deadlines_;
    std::mutex stopMutex_;
    std::condition_variable stopping_;
    bool stop_ = false;
};

}  // namespace vorl::serve
