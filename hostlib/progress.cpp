#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace vorl::host {

namespace {

// Short sends (a nozzle check is 139 bytes) finish before anyone could read
// a progress line, so nothing is drawn before this much time has passed.
constexpr auto kFirstDraw = std::chrono::milliseconds(300);
constexpr auto kRedraw = std::chrono::milliseconds(150);

void writeStderr(const char *text, int length) {
    // Progress is best effort: a failing stderr must not disturb the send.
    if (length > 0 && ::write(STDERR_FILENO, text, static_cast<size_t>(length)) < 0) return;
}

}  // namespace

void Progress::add(uint64_t bytes) {
    if (!enabled_) return;
    const Clock::time_point now = Clock::now();
    if (!started_) {
        started_ = true;
        start_ = now;
        lastDraw_ = now;
    }
    bytes_ += bytes;
    if (now - start_ < kFirstDraw || (drawn_ && now - lastDraw_ < kRedraw)) return;
    lastDraw_ = now;
    drawn_ = true;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double megabytes = static_cast<double>(bytes_) / 1e6;
    char line[96];
    const int length = std::snprintf(line, sizeof line, "\r  sent %.2f MB (%.2f MB/s)\033[K", megabytes,
                                     seconds > 0 ? megabytes / seconds : 0.0);
    writeStderr(line, length);
}

void Progress::finish() {
    if (drawn_) writeStderr("\r\033[K", 4);
    started_ = false;
    drawn_ = false;
    bytes_ = 0;
}

}  // namespace vorl::host
