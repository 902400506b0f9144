/*
 * Keeps a table of connections under one mutex and decides which to shut when room runs out or a
 * deadline passes. A connection is admitted by address, then entered under its id, and its phase
 * moves from waiting to answering to sending and back as the server reports events. Shutting only
 * marks the slot and calls the close function; the slot leaves the table when the server reports
 * the connection closed, and until then it no longer counts against the limits.
 */
#include "apps/serve/connection_guard.h"

#include <poll.h>

namespace vorl::serve {

namespace {

// A client that closed or reset its end: nothing it sent after can come.
bool clientThere(int fd) {
    // Without a descriptor, or when poll fails or reports nothing, the client counts as present,
    // so doubt never closes a connection. The zero timeout keeps poll from blocking while the
    // mutex is held.
    if (fd < 0) return true;
    pollfd entry{fd, POLLRDHUP, 0};
    if (::poll(&entry, 1, 0) <= 0) return true;
    return (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0;
}

}  // namespace

ConnectionGuard::ConnectionGuard(GuardLimits limits, Close close, Alive alive)
    : limits_(limits), close_(std::move(close)), alive_(alive ? std::move(alive) : Alive(&clientThere)) {}

// close_ runs with the mutex held, so it must not call back into this guard: the mutex is not
// recursive.
void ConnectionGuard::shut(Slot &slot) {
    slot.closing = true;
    close_(slot.fd);
}

unsigned ConnectionGuard::sweep() {
    unsigned gone = 0;
    for (auto &[id, slot] : slots_) {
        if (slot.closing || alive_(slot.fd)) continue;
        shut(slot);
        ++gone;
    }
    counts_.gone += gone;
    return gone;
}

unsigned ConnectionGuard::live(const std::string *address, bool waitingOnly) const {
    unsigned n = 0;
    // The admitted connection has no slot yet, so it is added here; it counts as waiting too,
    // since its request cannot be in.
    if (admitted_ && (address == nullptr || *address == admittedAddress_)) ++n;
    for (const auto &[id, slot] : slots_) {
        if (slot.closing || (address != nullptr && slot.address != *address)) continue;
        if (waitingOnly && slot.phase != Phase::waiting) continue;
        ++n;
    }
    return n;
}

template <typename Among>
ConnectionGuard::Slots::iterator ConnectionGuard::victim(Among among) {
    // 0: without a session, busy with an answer; 1: without a session,
    // waiting; 2: with a session, waiting; never: with a session, answered.
    const auto rank = [](const Slot &slot) {
        if (!slot.session) return slot.phase == Phase::waiting ? 1 : 0;
        return slot.phase == Phase::waiting ? 2 : -1;
    };
    auto best = slots_.end();
    for (auto it = slots_.begin(); it != slots_.end(); ++it) {
        const Slot &slot = it->second;
        if (slot.closing || rank(slot) < 0 || !among(slot)) continue;
        // The lowest rank wins, and among equals the one longest in its phase: an answer without a
        // session goes before any waiting connection, however old.
        if (best == slots_.end() || rank(slot) < rank(best->second) ||
            (rank(slot) == rank(best->second) && slot.since < best->second.since)) {
            best = it;
        }
    }
    return best;
}

bool ConnectionGuard::admit(const std::string &address) {
    std::lock_guard lock(mutex_);
    const auto full = [&] {
        return live(nullptr, false) >= limits_.connections || live(&address, false) >= limits_.perAddress ||
               live(nullptr, true) >= limits_.waiting;
    };
    // Those whose client has gone count no more.
    if (full()) sweep();
    const auto makeRoom = [&](auto among) {
        const auto found = victim(among);
        if (found == slots_.end()) return false;
        shut(found->second);
        ++counts_.evicted;
        return true;
    };
    // The newcomer will itself be waiting: with a limit of 16, 16 waiting drop to 15 before it
    // joins.
    if (live(nullptr, true) >= limits_.waiting) {
        makeRoom([](const Slot &slot) { return slot.phase == Phase::waiting; });
    }
    // The address comes first because closing one of its connections also frees a place in the
    // total: at 24 of 24 and 32 of 32, one closure leaves 23 and 31, and both limits pass.
    const bool room = (live(&address, false) < limits_.perAddress ||
                       makeRoom([&address](const Slot &slot) { return slot.address == address; })) &&
                      (live(nullptr, false) < limits_.connections || makeRoom([](const Slot &) { return true; }));
    if (!room) {
        ++counts_.refused;
        return false;
    }
    // Accepts are made one at a time: at most one is between here and opened().
    admitted_ = true;
    admittedAddress_ = address;
    return true;
}

void ConnectionGuard::opened(const void *id, int fd, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    Slot slot;
    slot.fd = fd;
    slot.address = std::move(admittedAddress_);
    slot.since = now;
    // Cleared under the same lock that adds the slot, so the connection is never counted twice or
    // missed.
    admitted_ = false;
    admittedAddress_.clear();
    slots_[id] = std::move(slot);
}

bool ConnectionGuard::requestIn(const void *id, bool session, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    const auto found = slots_.find(id);
    if (found == slots_.end()) return false;
    Slot &slot = found->second;
    slot.phase = Phase::answering;
    slot.session = session;
    slot.since = now;
    if (session) return false;
    // With a limit of 8, the eighth request without a session returns true; requests with one
    // leave the count as it is.
    return ++slot.withoutSession >= limits_.answersWithoutSession;
}

void ConnectionGuard::sending(const void *id, size_t bytes, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    const auto found = slots_.find(id);
    if (found == slots_.end()) return;
    Slot &slot = found->second;
    slot.phase = Phase::sending;
    slot.since = now;
    // At 8192 bytes a second, 16384 bytes add 2000 ms to the 5000 ms deadline, so the answer is
    // due after 7 seconds. A rate of zero is taken as 1 to avoid dividing by zero.
    const auto taking = std::chrono::milliseconds(bytes * 1000 / (limits_.answerRate > 0 ? limits_.answerRate : 1));
    slot.due = now + limits_.deadline + taking;
}

void ConnectionGuard::answered(const void *id, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    const auto found = slots_.find(id);
    if (found == slots_.end() || found->second.closing) return;
    found->second.phase = Phase::waiting;
    found->second.since = now;
}

void ConnectionGuard::closed(const void *id) {
    // Under the lock: the socket is closed only after this returns, so a
    // shut-down never reaches a descriptor the system has handed out again.
    std::lock_guard lock(mutex_);
    slots_.erase(id);
}

unsigned ConnectionGuard::expire(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    unsigned closed = 0;
    for (auto &[id, slot] : slots_) {
        if (slot.closing) continue;
        // The answering phase matches neither case, so time spent preparing an answer never
        // expires a connection.
        const bool late = (slot.phase == Phase::waiting && now - slot.since >= limits_.deadline) ||
                          (slot.phase == Phase::sending && now >= slot.due);
        if (!late) continue;
        shut(slot);
        ++closed;
    }
    counts_.expired += closed;
    return closed;
}

ConnectionGuard::Counts ConnectionGuard::counts() const {
    std::lock_guard lock(mutex_);
    Counts out = counts_;
    // Open and waiting are counted afresh from the slots; the other totals accumulate in counts_.
    out.open = live(nullptr, false);
    out.waiting = live(nullptr, true);
    return out;
}

}  // namespace vorl::serve
