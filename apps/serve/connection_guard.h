// Who keeps a connection slot of the web wizard, and for how long.
//
// Deadlines: a request must be in (its line, headers and body) within a
// deadline counted from the connection or from the previous answer on it,
// and an answer must be taken by the client within the same deadline plus
// its size at a minimum rate; a connection that misses either is closed, so
// a client that trickles a byte now and then, or reads a byte now and then,
// holds a slot for seconds, not hours. A connection without a session gets
// a few answers only (then it is closed after the last one): pipelined
// requests cannot keep it busy for ever.
//
// Room: limits count live connections only. When a newcomer finds no room
// (all connections, those from its address, or those still waiting for
// their request), the guard closes one to make room, in this order: a
// connection whose client has gone (closed its end, not yet reaped by the
// server); one without a session, the one busy longest with its current
// answer or wait; one with a session waiting for its next request (idle
// between requests). A connection whose request carries a valid session is
// never closed to make room while it is answered, so the session's browser
// is always served, whoever else fills the slots. Only when every
// connection is such a one is the newcomer refused.
//
// Free of the HTTP library: connections are named by an opaque id and
// closed through the function given (the server shuts the socket down).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace vorl::serve {

struct GuardLimits {
    unsigned connections = 32;  // at once
    unsigned perAddress = 24;   // at once from one client address
    unsigned waiting = 16;      // connections whose request is not in yet
    std::chrono::milliseconds deadline{5000};
    size_t answerRate = 8 * 1024;        // bytes a second an answer must be taken at, beyond the deadline
    unsigned answersWithoutSession = 8;  // on one connection; the last one closes it
};

class ConnectionGuard {
public:
    using Clock = std::chrono::steady_clock;
    using Close = std::function<void(int fd)>;
    // Whether the client of socket fd is still there (default: it has not
    // closed or reset its end).
    using Alive = std::function<bool(int fd)>;

    ConnectionGuard(GuardLimits limits, Close close, Alive alive = {});

    // A connection from address (any bytes that name the client's address)
    // is being accepted: false to refuse it. Makes room first as above.
    bool admit(const std::string &address);
    // The connection accepted last is known as id with socket fd.
    void opened(const void *id, int fd, Clock::time_point now);
    // Its request is in, with a valid session or not; no deadline runs while
    // it is answered. True when the answer must be the connection's last.
    bool requestIn(const void *id, bool session, Clock::time_point now);
    // Its answer of about `bytes` is being sent: the answer's deadline starts.
    void sending(const void *id, size_t bytes, Clock::time_point now);
    // Its answer was sent: the next request's deadline starts now.
    void answered(const void *id, Clock::time_point now);
    void closed(const void *id);
    // Closes each connection past its request's or answer's deadline; how many.
    unsigned expire(Clock::time_point now);

    struct Counts {
        unsigned open = 0;     // accepted and not closed by this guard
        unsigned waiting = 0;  // of those, waiting for their request
        uint64_t expired = 0;  // closed at a deadline, since the start
        uint64_t evicted = 0;  // closed to make room (their client still there)
        uint64_t gone = 0;     // closed to make room, their client gone
        uint64_t refused = 0;  // refused at accept
    };
    Counts counts() const;

private:
    enum class Phase { waiting, answering, sending };
    struct Slot {
        int fd = -1;
        std::string address;
        Phase phase = Phase::waiting;
        bool session = false;         // its last request carried a valid session
        bool closing = false;         // shut down by this guard, not yet closed by the server
        Clock::time_point since{};    // of the current phase
        Clock::time_point due{};      // while sending: the answer's deadline
        unsigned withoutSession = 0;  // answers to requests without a session
    };
    using Slots = std::map<const void *, Slot>;

    void shut(Slot &slot);  // lock held
    // Closes the connections whose client has gone; how many (lock held).
    unsigned sweep();
    // The connection to close to make room among those `among` accepts, or end().
    template <typename Among>
    Slots::iterator victim(Among among);
    unsigned live(const std::string *address, bool waitingOnly) const;

    GuardLimits limits_;
    Close close_;
    Alive alive_;
    mutable std::mutex mutex_;
    Slots slots_;
    bool admitted_ = false;  // one admitted and not yet opened
    std::string admittedAddress_;
    Counts counts_;
};

}  // namespace vorl::serve
