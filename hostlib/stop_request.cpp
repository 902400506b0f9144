/*
 * Keeps a process-wide stop level that signals and requestStop raise by one step at a time, and
 * hands each newly reached level to one caller as a notice.
 */
#include "hostlib/stop_request.h"

#include <atomic>
#include <csignal>

namespace vorl::host {

namespace {

std::atomic<int> level{0};
std::atomic<int> announced{0};
static_assert(std::atomic<int>::is_always_lock_free, "raised from a signal handler");

void raise() {
    int now = level.load();
    // A failed exchange reloads now, so the limit is tested again and the level never passes
    // StopLevel::now.
    while (now < static_cast<int>(StopLevel::now) && !level.compare_exchange_weak(now, now + 1)) {}
}

extern "C" void onStopSignal(int) { raise(); }

}  // namespace

void installStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked write returns EINTR
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

StopLevel stopRequested() { return static_cast<StopLevel>(level.load()); }

void requestStop() { raise(); }

void clearStopRequest() {
    // Both go back to 0: an old announced value would silence the next notice.
    level.store(0);
    announced.store(0);
}

bool takeStopNotice(StopLevel *reached) {
    const int now = level.load();
    int before = announced.load();
    // Of several threads one wins the exchange. Two raises between calls give one notice, for the
    // higher level.
    if (before >= now || !announced.compare_exchange_strong(before, now)) return false;
    *reached = static_cast<StopLevel>(now);
    return true;
}

}  // namespace vorl::host
