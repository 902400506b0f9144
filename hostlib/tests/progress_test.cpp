// A job's progress: the share, rate and time left it reports, and when the
// view hears of it.
#include "hostlib/run/progress.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using vorl::host::Progress;
using vorl::host::ProgressSnapshot;
using namespace std::chrono_literals;

TEST(Progress, ShareRateAndTimeLeft) {
    const ProgressSnapshot half{500, 1000, 2.0};
    EXPECT_DOUBLE_EQ(*half.fraction(), 0.5);
    EXPECT_DOUBLE_EQ(half.bytesPerSecond(), 250.0);
    EXPECT_DOUBLE_EQ(*half.secondsLeft(), 2.0);
    // More than the rehearsal counted: done, not past done.
    const ProgressSnapshot over{1200, 1000, 1.0};
    EXPECT_DOUBLE_EQ(*over.fraction(), 1.0);
    EXPECT_DOUBLE_EQ(*over.secondsLeft(), 0.0);
    const ProgressSnapshot unknown{500, 0, 1.0};
    EXPECT_FALSE(unknown.fraction());
    EXPECT_FALSE(unknown.secondsLeft());
    EXPECT_FALSE((ProgressSnapshot{0, 1000, 0.0}).secondsLeft());
}

class Recorder : public vorl::host::ProgressView {
public:
    void update(const ProgressSnapshot &now) override { updates.push_back(now); }
    void finished(const ProgressSnapshot &job, bool drawn) override {
        jobs.push_back(job);
        drawnJobs.push_back(drawn);
    }
    std::vector<ProgressSnapshot> updates;
    std::vector<ProgressSnapshot> jobs;
    std::vector<bool> drawnJobs;
};

TEST(Progress, DrawsLongJobsAFewTimesASecondAndEndsEachJob) {
    Recorder view;
    Progress progress(&view);
    const Progress::Clock::time_point t0{};
    // A short job is over before it is drawn, but still ends.
    progress.start(139);
    progress.add(100, t0);
    progress.add(39, t0 + 10ms);
    progress.finish(t0 + 20ms);
    EXPECT_TRUE(view.updates.empty());
    ASSERT_EQ(view.jobs.size(), 1u);
    EXPECT_EQ(view.jobs[0].sent, 139u);
    EXPECT_FALSE(view.drawnJobs[0]);
    // A long one: first drawn at 300 ms, then at most every 150 ms.
    progress.start(4000);
    for (int i = 0; i < 40; ++i) progress.add(100, t0 + 1s + i * 25ms);
    progress.finish(t0 + 2s);
    ASSERT_FALSE(view.updates.empty());
    EXPECT_EQ(view.updates[0].sent, 1300u);  // the add at 300 ms
    EXPECT_EQ(view.updates[0].total, 4000u);
    EXPECT_LE(view.updates.size(), 5u);
    EXPECT_EQ(view.jobs[1].sent, 4000u);
    EXPECT_TRUE(view.drawnJobs[1]);
    // A job that sent nothing is not reported.
    progress.start(0);
    progress.finish(t0 + 3s);
    EXPECT_EQ(view.jobs.size(), 2u);
}

}  // namespace
