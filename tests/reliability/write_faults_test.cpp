// Every sending action with each of its writes failing in turn, and with
// each write accepted in part before the callback fails: the printer holds
// exactly what went before, the callback hears nothing more in that call, the
// host gets STATUS_STREAM_ERROR and no page, its choices stay, files are
// closed, and the next perform call sends a whole job again.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/reliability/sending_actions.h"

namespace vorl::test::reliability {

// Test names and messages show the action by name.
void PrintTo(const SendingAction &action, std::ostream *out) { *out << action.name; }

namespace {

constexpr int32_t kUntouched = 77;

size_t sheetReads(const Session &session, Job job) {
    const auto readsFor = [](size_t size) { return (size + 511) / 512 + 1; };  // the last read answers 0
    if (job == Job::BlackSheet) return readsFor(session.blackSheet().size());
    if (job == Job::ColorSheet) return readsFor(session.colorSheet().size());
    return 0;
}

class WriteFaults : public testing::TestWithParam<SendingAction> {
protected:
    void SetUp() override {
        session_.chooseNonDefaults();
        writes_ = expectedWrites(session_, GetParam().job);
        job_ = vorl::test::expected::concat(writes_);
        size_t at = 0;
        for (const vorl::test::expected::Bytes &write : writes_) {
            offsets_.push_back(at);
            at += write.size();
        }
    }

    // Performs the action under the printer script already set and checks
    // that it stopped after `cut` bytes, with the failing call the last one.
    void expectStoppedAt(size_t cut, int64_t callCount) {
        vorl::test::TestHost &host = vorl::test::host();
        const SendingAction &action = GetParam();
        session_.page(action.page)->selectedButton = action.button;
        const HostChoices before = session_.choices();
        const int64_t readsBefore = host.files.reads;
        int32_t status = kUntouched;

        EXPECT_EQ(session_.perform(action.page, action.button, &status), nullptr);
        EXPECT_EQ(status, STATUS_STREAM_ERROR);
        ASSERT_EQ(host.printer.received.size(), cut);
        EXPECT_TRUE(std::equal(host.printer.received.begin(), host.printer.received.end(), job_.begin()));
        EXPECT_EQ(host.printer.callCount, callCount);
        ASSERT_FALSE(host.printer.calls.empty());
        EXPECT_LT(host.printer.calls.back().result, 0);
        EXPECT_TRUE(session_.choices() == before) << "a failed perform call changed the host's choices";
        // A horizontal sheet's file is read to its end and closed all the same.
        EXPECT_EQ(host.files.opens, host.files.closes);
        EXPECT_EQ(static_cast<size_t>(host.files.reads - readsBefore), sheetReads(session_, action.job));
    }

    void expectNextCallClean() {
        vorl::test::TestHost &host = vorl::test::host();
        host.printer.reset();
        int32_t status = kUntouched;
        EXPECT_EQ(session_.perform(kNozzle1, 1, &status), session_.page(kNozzle2));
        EXPECT_EQ(status, STATUS_CONTINUE);
        EXPECT_EQ(host.printer.received,
                  vorl::test::expected::concat(vorl::test::expected::nozzleCheckJob(host.clock.now)));
    }

    Session session_;
    vorl::test::expected::Writes writes_;
    vorl::test::expected::Bytes job_;
    std::vector<size_t> offsets_;
};

TEST_P(WriteFaults, HealthyRunSendsTheWholeJob) {
    vorl::test::TestHost &host = vorl::test::host();
    const SendingAction &action = GetParam();
    int32_t status = kUntouched;
    EXPECT_EQ(session_.perform(action.page, action.button, &status),
              action.next == kNoPage ? nullptr : session_.page(action.next));
    EXPECT_EQ(status, action.status);
    EXPECT_EQ(host.printer.writes(), writes_);
}

TEST_P(WriteFaults, EachWriteFailingInTurn) {
    vorl::test::TestHost &host = vorl::test::host();
    for (size_t n = 1; n <= writes_.size(); ++n) {
        SCOPED_TRACE(testing::Message() << "write " << n << " of " << writes_.size() << " fails");
        host.printer.reset();
        host.printer.failAtCall = static_cast<int>(n);
        expectStoppedAt(offsets_[n - 1], static_cast<int64_t>(n));
        expectNextCallClean();
        if (HasFailure()) return;
    }
}

TEST_P(WriteFaults, EachWriteAcceptedInPartThenFailing) {
    vorl::test::TestHost &host = vorl::test::host();
    for (size_t n = 1; n <= writes_.size(); ++n) {
        const size_t length = writes_[n - 1].size();
        if (length < 2) continue;
        SCOPED_TRACE(testing::Message() << "write " << n << " accepted in part");
        const size_t cut = offsets_[n - 1] + length / 2;
        host.printer.reset();
        host.printer.failAfterBytes = static_cast<int64_t>(cut);
        expectStoppedAt(cut, static_cast<int64_t>(n) + 1);
        if (HasFailure()) return;
        // The rest of the write was offered from where the printer stopped.
        const vorl::test::WriteCall &part = host.printer.calls[n - 1];
        const vorl::test::WriteCall &rest = host.printer.calls[n];
        EXPECT_EQ(rest.start, part.start + part.result);
        EXPECT_EQ(rest.length, part.length - part.result);
        expectNextCallClean();
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(AllSendingActions, WriteFaults, testing::ValuesIn(sendingActions()),
                         [](const testing::TestParamInfo<SendingAction> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vorl::test::reliability
