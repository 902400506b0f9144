// Live progress of a long send on a terminal: bytes sent and the rate,
// redrawn in place on stderr a few times a second.
#pragma once

#include <chrono>
#include <cstdint>

namespace vorl::host {

class Progress {
public:
    // Draws only when enabled (stderr is a terminal and the caller wants it).
    explicit Progress(bool enabled) : enabled_(enabled) {}
    ~Progress() { finish(); }
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    void add(uint64_t bytes);
    // Clears the progress line if one was drawn.
    void finish();

private:
    using Clock = std::chrono::steady_clock;
    bool enabled_;
    bool started_ = false;
    bool drawn_ = false;
    uint64_t bytes_ = 0;
    Clock::time_point start_{};
    Clock::time_point lastDraw_{};
};

}  // namespace vorl::host
