/*
 * Keeps a table of connections under one mutex and decides from it which to admit, evict or
 * expire. A connection passes from admit() to opened(), then between requestIn() and answered(),
 * until closed() drops its slot. A slot being shut no longer counts against the limits, though it
 * stays in the table until closed().
 */
#include "apps/serve/connection_guard.h"

namespace vorl::serve {

// close_ runs with the mutex held, and std::mutex is not recursive, so the function given must not
// call back into this guard.
void ConnectionGuard::shut(Slot &slot) {
    slot.closing = true;
    slot.waiting = false;
    close_(slot.fd);
}

bool ConnectionGuard::admit() {
    std::lock_guard lock(mutex_);
    // An admitted connection has no slot yet, so it is counted here as open and waiting. With a
    // waiting limit of 16 and 16 slots waiting, the one with the earliest since is shut, and open
    // drops to make room before the connection limit is tested.
    unsigned open = admitted_;
    unsigned waiting = admitted_;
    auto longest = slots_.end();
    for (auto it = slots_.begin(); it != slots_.end(); ++it) {
        if (it->second.closing) continue;
        ++open;
        if (!it->second.waiting) continue;
        ++waiting;
        if (longest == slots_.end() || it->second.since < longest->second.since) longest = it;
    }
    if (waiting >= limits_.waiting && longest != slots_.end()) {
        shut(longest->second);
        ++counts_.evicted;
        --open;
    }
    if (open >= limits_.connections) {
        ++counts_.refused;
        return false;
    }
    // Accepts are made one at a time: at most one is between here and opened().
    admitted_ = 1;
    return true;
}

void ConnectionGuard::opened(const void *id, int fd, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    admitted_ = 0;
    slots_[id] = Slot{fd, true, false, now};
}

void ConnectionGuard::requestIn(const void *id) {
    std::lock_guard lock(mutex_);
    const auto found = slots_.find(id);
    if (found != slots_.end()) found->second.waiting = false;
}

void ConnectionGuard::answered(const void *id, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    const auto found = slots_.find(id);
    if (found == slots_.end() || found->second.closing) return;
    found->second.waiting = true;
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
        // A wait of exactly the deadline has expired: with 5000 ms, 4999 stays and 5000 is shut.
        if (!slot.waiting || slot.closing || now - slot.since < limits_.deadline) continue;
        shut(slot);
        ++closed;
    }
    counts_.expired += closed;
    return closed;
}

ConnectionGuard::Counts ConnectionGuard::counts() const {
    std::lock_guard lock(mutex_);
    Counts out = counts_;
    out.open = admitted_;
    out.waiting = admitted_;
    for (const auto &[id, slot] : slots_) {
        if (slot.closing) continue;
        ++out.open;
        out.waiting += slot.waiting ? 1 : 0;
    }
    return out;
}

}  // namespace vorl::serve
