// The run's state behind the one write callback: the bytes go through the
// state active now (a nested one hands back to the one before it), a
// withheld click's bytes are counted and dropped, every byte is counted and
// passed on a buffer at a time, the end of a job flushes and closes it, a stop
// at once refuses every byte more, and notices go to the active run's sink.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "hostlib/run/job_state.h"
#include "hostlib/outputs/printer_output.h"
#include "hostlib/run/progress.h"
#include "hostlib/core/stop_request.h"

namespace {

using vorl::host::JobState;
using vorl::host::OutputRole;
using vorl::host::PrinterOutput;
using vorl::host::StopHint;

// The buffered output, keeping what it passes on and counting the jobs it
// was told had ended.
class Kept : public PrinterOutput {
public:
    Kept() : PrinterOutput("the kept output", OutputRole::printer) {}
    std::string bytes;
    int jobsEnded = 0;
    void performed() override { ++jobsEnded; }

protected:
    int32_t send(const uint8_t *data, size_t length) override {
        bytes.append(reinterpret_cast<const char *>(data), length);
        accepted(static_cast<int32_t>(length));
        return static_cast<int32_t>(length);
    }
};

int32_t send(const std::string &text) {
    return JobState::callback()(reinterpret_cast<const uint8_t *>(text.data()), static_cast<int32_t>(text.size()));
}

class Job : public ::testing::Test {
protected:
    void SetUp() override { vorl::host::clearStopRequest(); }
    void TearDown() override { vorl::host::clearStopRequest(); }
    std::vector<std::string> notices;
    vorl::host::NoticeSink sink() {
        return [this](std::string_view line) { notices.emplace_back(line); };
    }
};

TEST_F(Job, TheCallbackWritesThroughTheActiveStateAndANestedOneHandsBack) {
    EXPECT_EQ(JobState::active(), nullptr);
    EXPECT_EQ(send("lost"), -1);
    Kept outer, inner;
    {
        JobState run(sink());
        EXPECT_EQ(send("x"), -1);  // no output attached yet
        run.attach(&outer);
        EXPECT_EQ(JobState::active(), &run);
        EXPECT_EQ(send("one "), 4);
        {
            JobState measured(sink());
            measured.attach(&inner);
            EXPECT_EQ(JobState::active(), &measured);
            EXPECT_EQ(send("two"), 3);
            EXPECT_TRUE(measured.endJob());
        }
        EXPECT_EQ(JobState::active(), &run);
        EXPECT_EQ(send("three"), 5);
        EXPECT_EQ(JobState::callback()(nullptr, 4), -1);
        EXPECT_EQ(send(""), -1);
        EXPECT_EQ(run.writtenThisJob(), 9u);
        EXPECT_TRUE(run.endJob());
    }
    EXPECT_EQ(JobState::active(), nullptr);
    EXPECT_EQ(outer.bytes, "one three");
    EXPECT_EQ(inner.bytes, "two");
}

TEST_F(Job, EndJobFlushesAndClosesTheJob) {
    Kept output;
    JobState run(sink());
    run.attach(&output);
    run.beginJob();
    EXPECT_EQ(send("held"), 4);
    EXPECT_EQ(output.bytes, "");  // gathered until the job ends
    EXPECT_EQ(run.deliveredThisJob(), 0u);
    EXPECT_TRUE(run.endJob());
    EXPECT_EQ(output.bytes, "held");
    EXPECT_EQ(output.jobsEnded, 1);
    EXPECT_EQ(run.deliveredThisJob(), 4u);
    run.beginJob();
    EXPECT_EQ(run.writtenThisJob(), 0u);
    EXPECT_EQ(run.deliveredThisJob(), 0u);
}

TEST_F(Job, WithheldBytesAreCountedAndDroppedOrHandedToTheWithheldOutput) {
    Kept output, withheld;
    JobState run(sink());
    run.attach(&output);
    run.beginJob();
    run.setWithholding(true);
    EXPECT_EQ(send("sheet"), 5);
    EXPECT_EQ(run.writtenThisJob(), 5u);
    EXPECT_TRUE(run.endJob());
    EXPECT_EQ(output.bytes, "");
    EXPECT_EQ(output.delivered(), 0u);
    // The end of the job ends the withholding.
    run.beginJob();
    EXPECT_EQ(send("next"), 4);
    run.setWithholding(true);
    run.withheldTo(&withheld);
    EXPECT_EQ(send("kept apart"), 10);
    EXPECT_TRUE(withheld.flush());
    EXPECT_TRUE(run.endJob());
    EXPECT_EQ(output.bytes, "next");
    EXPECT_EQ(withheld.bytes, "kept apart");
}

// Writes of any size, in the buffer's common case and across its ends, reach
// the output whole and in order, a full buffer at a time; the job's count and
// its progress see every byte.
TEST_F(Job, EveryByteIsCountedAndPassedOnABufferAtATime) {
    struct Case {
        std::vector<int32_t> sizes;
        int rounds;
    };
    const Case cases[] = {{{512}, 409}, {{1, 511, 513, 65535}, 3}, {{65536}, 1}, {{65537, 1}, 1}, {{100000}, 1}};
    struct Finished : vorl::host::ProgressView {
        void update(const vorl::host::ProgressSnapshot &) override {}
        void finished(const vorl::host::ProgressSnapshot &job, bool) override { sent += job.sent; }
        uint64_t sent = 0;
    };
    for (const Case &c : cases) {
        Kept output;
        Finished view;
        vorl::host::Progress progress(&view);
        JobState run(sink());
        run.attach(&output, &progress);
        run.beginJob();
        progress.start(0);
        std::string expected;
        for (int round = 0; round < c.rounds; ++round) {
            for (const int32_t size : c.sizes) {
                std::string piece(static_cast<size_t>(size), '\0');
                for (char &byte : piece)
                    byte = static_cast<char>('a' + expected.size() % 23 + (&byte - piece.data()) % 3);
                EXPECT_EQ(send(piece), size);
                expected += piece;
            }
        }
        EXPECT_EQ(run.writtenThisJob(), expected.size());
        EXPECT_TRUE(run.endJob());
        EXPECT_TRUE(output.bytes == expected) << c.sizes.size() << " sizes, " << c.rounds << " rounds";
        EXPECT_EQ(output.writes(), (expected.size() + vorl::host::kOutputBuffer - 1) / vorl::host::kOutputBuffer);
        EXPECT_EQ(view.sent, expected.size());
    }
}

// The first request is said when the buffer is next passed on, with what the
// job has written; a second one fails the writes by the time the buffer is
// full, and not one byte more reaches the output.
TEST_F(Job, AStopFinishesTheJobOnceAnnouncedAndAStopAtOnceRefusesEveryByte) {
    struct Case {
        StopHint hint;
        std::vector<uint64_t> sizes;
        const char *notice;
    };
    const Case cases[] = {
        {StopHint::ctrlC, {}, "finishing the job being sent (0.0 MB); press Ctrl-C again to stop at once"},
        {StopHint::ctrlC,
         {2100000},
         "finishing the job being sent (0.0 of 2.1 MB); press Ctrl-C again to stop at once"},
        {StopHint::none, {2100000}, "stop requested: finishing the job being sent (0.0 of 2.1 MB)"},
    };
    const std::string block(vorl::host::kOutputBuffer, 'x');
    for (const Case &c : cases) {
        vorl::host::clearStopRequest();
        notices.clear();
        Kept output;
        JobState run(sink(), c.hint);
        run.attach(&output);
        run.expectJobSizes(c.sizes);
        run.beginJob();
        EXPECT_EQ(send("ab"), 2);
        vorl::host::requestStop();
        EXPECT_EQ(send("cd"), 2);  // the job under way goes on
        EXPECT_EQ(send(block), static_cast<int32_t>(block.size()));
        EXPECT_EQ(send("ef"), 2);
        EXPECT_EQ(notices, std::vector<std::string>{c.notice});
        const size_t reached = output.bytes.size();
        EXPECT_GT(reached, 0u);
        vorl::host::requestStop();
        int32_t taken = 0;
        for (size_t i = 0; i < block.size() && taken >= 0; ++i) taken = send("gh");
        EXPECT_EQ(taken, -1);
        EXPECT_EQ(send("ij"), -1);
        EXPECT_TRUE(run.endJob());
        // Nothing held is flushed at once, and the job is over all the same.
        EXPECT_EQ(output.bytes.size(), reached);
        EXPECT_EQ(output.jobsEnded, 1);
        EXPECT_EQ(notices.size(), 1u);
    }
}

TEST_F(Job, OutputNoticesGoToTheActiveSink) {
    std::vector<std::string> inner;
    JobState run(sink());
    vorl::host::outputNotice("the printer has taken no data for 10 s; still waiting");
    {
        JobState measured([&](std::string_view line) { inner.emplace_back(line); });
        vorl::host::outputNotice("inner");
    }
    vorl::host::outputNotice("outer");
    EXPECT_EQ(notices, (std::vector<std::string>{"the printer has taken no data for 10 s; still waiting", "outer"}));
    EXPECT_EQ(inner, std::vector<std::string>{"inner"});
}

}  // namespace
