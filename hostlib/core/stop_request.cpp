/*
 * Holds the process-wide stop level in atomics shared by the signal handler, requestStop and
 * whoever polls. Signals and requestStop both go through raise, while stopRequested reads the
 * level and takeStopNotice compares it with what was already announced. installStopSignals must
 * fill nullDevice and wasTerminal before it installs the handler, which reads them.
 */
#include "hostlib/core/stop_request.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace vorl::host {

namespace {

std::atomic<int> level{0};
std::atomic<int> announced{0};
std::atomic<bool> hungUp{false};
static_assert(std::atomic<int>::is_always_lock_free, "raised from a signal handler");
static_assert(std::atomic<bool>::is_always_lock_free, "raised from a signal handler");

// Opened before any signal can come: the handler only duplicates it.
int nullDevice = -1;
bool wasTerminal[3] = {false, false, false};

// A failed exchange reloads now, so two raises at once count as two. The level stays at
// StopLevel::now: a third raise leaves it at 2.
void raise() {
    int now = level.load();
    while (now < static_cast<int>(StopLevel::now) && !level.compare_exchange_weak(now, now + 1)) {}
}

extern "C" void onStopSignal(int signal) {
    // The exchange lets only the first hang-up redirect descriptors; later ones just raise the
    // level.
    if (signal == SIGHUP && !hungUp.exchange(true)) {
        // dup2 is async-signal-safe; errno is the interrupted code's.
        const int saved = errno;
        for (int fd = 0; fd < 3; ++fd) {
            if (wasTerminal[fd] && nullDevice >= 0) ::dup2(nullDevice, fd);
        }
        errno = saved;
    }
    raise();
}

void handle(int signal, const struct sigaction &action) {
    struct sigaction before {};
    if (signal == SIGHUP && sigaction(SIGHUP, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) return;
    sigaction(signal, &action, nullptr);
}

}  // namespace

void installStopSignals() {
    if (nullDevice < 0) nullDevice = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd = 0; fd < 3; ++fd) wasTerminal[fd] = ::isatty(fd) == 1;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked write returns EINTR
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) handle(signal, action);
}

StopLevel stopRequested() { return static_cast<StopLevel>(level.load()); }

void requestStop() { raise(); }

// hungUp stays set, since the redirected descriptors are not restored.
void clearStopRequest() {
    level.store(0);
    announced.store(0);
}

// A jump from 0 to 2 between calls yields one notice, for 2. With several callers, the exchange
// lets one of them take it.
bool takeStopNotice(StopLevel *reached) {
    const int now = level.load();
    int before = announced.load();
    if (before >= now || !announced.compare_exchange_strong(before, now)) return false;
    *reached = static_cast<StopLevel>(now);
    return true;
}

bool terminalHungUp() { return hungUp.load(); }

}  // namespace vorl::host
