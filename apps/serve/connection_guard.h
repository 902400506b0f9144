// Who keeps a connection slot of the web wizard. A request must be in (its
// line, headers and body) within a deadline counted from the connection or
// from the previous answer on it; one that is not is closed, so a client
// that trickles a byte now and then holds a slot for seconds, not hours.
// Connections still waiting for their request may take only part of the
// slots: a new connection beyond that part closes the one that has waited
// longest, so a request sent whole (the wizard's browser sends its headers
// at once) always gets in, also when every trickling client shares its
// address (loopback). The slots beyond that part are for requests already
// in; only those with a valid session take time to answer.
//
// Free of the HTTP library: connections are named by an opaque id and
// closed through the function given (the server shuts the socket down).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace vorl::serve {

struct GuardLimits {
    unsigned connections = 32;  // at once; a new one beyond is refused
    unsigned waiting = 16;      // connections whose request is not in yet
    std::chrono::milliseconds deadline{5000};
};

class ConnectionGuard {
public:
    using Clock = std::chrono::steady_clock;
    using Close = std::function<void(int fd)>;

    ConnectionGuard(GuardLimits limits, Close close) : limits_(limits), close_(std::move(close)) {}

    // A connection is being accepted: false to refuse it. When the
    // connections waiting for their request fill their part, the one that has
    // waited longest is closed to make room.
    bool admit();
    // The connection accepted last is known as id with socket fd.
    void opened(const void *id, int fd, Clock::time_point now);
    // Its request is in: it is being answered, no deadline runs.
    void requestIn(const void *id);
    // Its answer was sent: the next request's deadline starts now.
    void answered(const void *id, Clock::time_point now);
    void closed(const void *id);
    // Closes each connection whose request is not in by the deadline; how many.
    unsigned expire(Clock::time_point now);

    struct Counts {
        unsigned open = 0;     // accepted and not closed by this guard
        unsigned waiting = 0;  // of those, waiting for their request
        uint64_t expired = 0;  // closed at the deadline, since the start
        uint64_t evicted = 0;  // closed to make room
        uint64_t refused = 0;  // refused at accept
    };
    Counts counts() const;

private:
    struct Slot {
        int fd = -1;
        bool waiting = true;
        bool closing = false;  // shut down by this guard, not yet closed by the server
        Clock::time_point since{};
    };
    void shut(Slot &slot);  // lock held

    GuardLimits limits_;
    Close close_;
    mutable std::mutex mutex_;
    std::map<const void *, Slot> slots_;
    unsigned admitted_ = 0;  // admitted and not yet opened
    Counts counts_;
};

}  // namespace vorl::serve
