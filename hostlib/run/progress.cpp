/*
 * Counts one job's bytes and decides when a view hears of them. start clears the counts, add grows
 * them and may draw, and finish reports the job and clears again, so one Progress serves job after
 * job.
 */
#include "hostlib/run/progress.h"

#include <algorithm>

namespace vorl::host {

namespace {

constexpr auto kFirstDraw = std::chrono::milliseconds(300);
constexpr auto kRedraw = std::chrono::milliseconds(150);

}  // namespace

std::optional<double> ProgressSnapshot::fraction() const {
    if (total == 0) return std::nullopt;
    return std::min(1.0, static_cast<double>(sent) / static_cast<double>(total));
}

double ProgressSnapshot::bytesPerSecond() const { return seconds > 0 ? static_cast<double>(sent) / seconds : 0.0; }

std::optional<double> ProgressSnapshot::secondsLeft() const {
    const double rate = bytesPerSecond();
    if (total == 0 || rate <= 0) return std::nullopt;
    // 300 of 1000 bytes in 3 seconds leave 700 at 100 a second: 7 seconds. The comparison keeps
    // the unsigned subtraction from wrapping when sent has passed total.
    return static_cast<double>(total > sent ? total - sent : 0) / rate;
}

void Progress::start(uint64_t total) {
    total_ = total;
    sent_ = 0;
    clockAt_ = 0;
    started_ = false;
    drawn_ = false;
}

ProgressSnapshot Progress::snapshot(Clock::time_point now) const {
    return {sent_, total_, started_ ? std::chrono::duration<double>(now - start_).count() : 0.0};
}

void Progress::add(uint64_t bytes) {
    // With the clock last read at 1000 bytes, 60000 more are only counted; a further 6000 make
    // 66000, past 65536, and go on to the clock.
    if (started_ && sent_ + bytes - clockAt_ < kClockEvery) {
        sent_ += bytes;
        return;
    }
    add(bytes, Clock::now());
}

void Progress::breakLine() {
    if (view_ == nullptr || !drawn_) return;
    view_->interrupted();
}

void Progress::add(uint64_t bytes, Clock::time_point now) {
    if (!started_) {
        started_ = true;
        start_ = now;
        lastDraw_ = now;
    }
    sent_ += bytes;
    clockAt_ = sent_;
    if (view_ == nullptr || now - start_ < kFirstDraw || (drawn_ && now - lastDraw_ < kRedraw)) return;
    lastDraw_ = now;
    drawn_ = true;
    view_->update(snapshot(now));
}

void Progress::finish(Clock::time_point now) {
    // The snapshot is taken before start(0) clears the counts; a second finish finds sent_ at 0
    // and reports nothing.
    if (view_ != nullptr && sent_ > 0) view_->finished(snapshot(now), drawn_);
    start(0);
}

}  // namespace vorl::host
