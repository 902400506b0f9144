// Progress of one job (the bytes of one perform call) on its way to the
// printer: bytes sent of the total the rehearsal counted, the rate and the
// time left. The model is here; a host draws it through a ProgressView.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace vorl::host {

struct ProgressSnapshot {
    uint64_t sent = 0;
    uint64_t total = 0;    // bytes the job has; 0 when not known
    double seconds = 0.0;  // since the job's first byte

    // sent / total, at most 1; nullopt without a total.
    std::optional<double> fraction() const;
    // 0 before any time has passed.
    double bytesPerSecond() const;
    // At the current rate; nullopt without a total or a rate.
    std::optional<double> secondsLeft() const;
};

class ProgressView {
public:
    virtual ~ProgressView() = default;
    // A few times a second while a long job is sent.
    virtual void update(const ProgressSnapshot &now) = 0;
    // Once at the end of a job that sent bytes; drawn says whether update
    // was called for it.
    virtual void finished(const ProgressSnapshot &job, bool drawn) = 0;
    // A notice is about to be printed while the job goes on: a drawn line
    // makes room for it (the next update draws it again, whole).
    virtual void interrupted() {}
};

class Progress {
public:
    using Clock = std::chrono::steady_clock;

    explicit Progress(ProgressView *view) : view_(view) {}
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    // A new job of total bytes (0 when not known).
    void start(uint64_t total);
    // Bytes the printer took. The view is updated no sooner than 300 ms into
    // the job (a nozzle check is over before anyone could read it), then at
    // most every 150 ms. The clock is read at the job's first byte and then
    // once per kClockEvery bytes, not at every one of the plug-in's writes.
    void add(uint64_t bytes);
    void add(uint64_t bytes, Clock::time_point now);
    static constexpr uint64_t kClockEvery = 64 * 1024;
    // Makes room for a notice: the view's drawn line is taken away, the
    // job's counts stay (see ProgressView::interrupted).
    void breakLine();
    // Ends the job; the view hears of it when it sent bytes.
    void finish(Clock::time_point now = Clock::now());

    ProgressSnapshot snapshot(Clock::time_point now) const;

private:
    ProgressView *view_;
    uint64_t total_ = 0;
    uint64_t sent_ = 0;
    uint64_t clockAt_ = 0;  // sent_ when the clock was last read
    bool started_ = false;
    bool drawn_ = false;
    Clock::time_point start_{};
    Clock::time_point lastDraw_{};
};

}  // namespace vorl::host
