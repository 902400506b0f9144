// The head cleaning wizard through the loaded plug-in.
#include "tests/plugin/plugin_fixture.h"

namespace {

using HeadCleaning = PluginTest;

// One page record serves all three choices. The click helper clears the printer's record before
// each one, so every comparison sees the writes of a single job.
TEST_F(HeadCleaning, StartSendsTheChosenMode) {
    start();
    Parameter *first = firstPage(1);
    ASSERT_EQ(first->radioButtonCount, 3);
    // Radio position and mode byte are not the same number: the second button sends 2 and the
    // third sends 1. An index used directly as the mode would swap those two.
    const struct {
        int32_t radio;
        const char *label;
        uint8_t mode;
    } choices[] = {{0, "All Colors", 0}, {1, "All except Black", 2}, {2, "Black Only", 1}};
    for (const auto &choice : choices) {
        EXPECT_STREQ(first->radioButtons[choice.radio].label, choice.label);
        first->selectedRadioButton = choice.radio;
        int32_t status = 0;
        Parameter *result = click(first, 1, status);
        EXPECT_EQ(status, STATUS_CONTINUE);
        ASSERT_NE(result, nullptr);
        // The expected job is built from the host clock after the click, so it matches only while
        // the clock still holds the time the plug-in read.
        const vorl::test::expected::Writes job = vorl::test::expected::headCleaningJob(host().clock.now, choice.mode);
        EXPECT_EQ(writes(), job) << choice.label;
        EXPECT_EQ(job.size(), 12u);
        EXPECT_EQ(vorl::test::expected::concat(job).size(), 92u);
        EXPECT_EQ(first->selectedRadioButton, choice.radio);  // the choice stays
    }
}

TEST_F(HeadCleaning, ButtonsHandOverToTheNozzleCheck) {
    start();
    int32_t status = 0;
    Parameter *result = click(firstPage(1), 1, status);
    ASSERT_NE(result, nullptr);
    EXPECT_STREQ(result->buttons[0].label, "Print Nozzle Check Pattern");
    const struct {
        Parameter *page;
        int32_t button;
        int32_t status;
    } rows[] = {
        {firstPage(1), 0, STATUS_CANCEL},
        {result, 0, STATUS_NOZZLE_CHECK},
        {result, 1, STATUS_FINISH},
    };
    // The first click in this test did send a job, but click resets the call count, so the zero
    // below covers this row alone.
    for (const auto &row : rows) {
        EXPECT_EQ(click(row.page, row.button, status), nullptr);
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(host().printer.callCount, 0);
    }
}

TEST_F(HeadCleaning, InvalidRadioChoiceSendsNothingAndCancels) {
    start();
    // 3 is the first index past the last button, -1 lies below the first, and 1 << 30 is far
    // outside any table.
    for (int32_t radio : {3, -1, 1 << 30}) {
        firstPage(1)->selectedRadioButton = radio;
        int32_t status = 0;
        EXPECT_EQ(click(firstPage(1), 1, status), nullptr) << radio;
        EXPECT_EQ(status, STATUS_CANCEL);
        EXPECT_EQ(host().printer.callCount, 0);
    }
    // "Cancel" reads no radio choice, so an invalid one does not matter there.
    int32_t status = 0;
    // The page still holds 1 << 30 from the last round of the loop.
    EXPECT_EQ(click(firstPage(1), 0, status), nullptr);
    EXPECT_EQ(status, STATUS_CANCEL);
}

TEST_F(HeadCleaning, FailureAtTheCleaningCommandKeepsWhatWasSent) {
    start();
    firstPage(1)->selectedRadioButton = 2;
    host().printer.failAtCall = 6;  // the cleaning command is the sixth write
    int32_t status = 0;
    EXPECT_EQ(click(firstPage(1), 1, status), nullptr);
    EXPECT_EQ(status, STATUS_STREAM_ERROR);
    vorl::test::expected::Writes job = vorl::test::expected::headCleaningJob(host().clock.now, 1);
    // Radio 2 gives mode 1. Of the job's 12 writes only the first five are kept, because the sixth
    // was refused.
    job.resize(5);
    EXPECT_EQ(host().printer.received, vorl::test::expected::concat(job));
    // The refused write counts as a call although its bytes are not in received. A count of 6 also
    // shows that nothing was tried after the failure.
    EXPECT_EQ(host().printer.callCount, 6);
}

}  // namespace
