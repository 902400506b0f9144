// The page walk's own host: the plug-in walked without a printer, a
// catalogue or sheet data. What a click sends is tallied write by write,
// the clock is fixed (so the bytes are too), and an action that reads a
// resource says which slot it asked for.
#include <gtest/gtest.h>

#include "hostlib/session/walk_host.h"
#include "tests/support/expected_jobs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_host.h"

namespace {

using vorl::host::ActionTally;
using vorl::host::Error;
using vorl::host::WalkHost;

std::unique_ptr<WalkHost> openHost() {
    Error error;
    std::unique_ptr<WalkHost> host = WalkHost::open(vorl::test::pluginPath(), &error);
    EXPECT_NE(host, nullptr) << error.message;
    return host;
}

// The page with button clicked, performed: the next page.
Parameter *click(WalkHost &host, Parameter *page, int32_t button, ActionTally *tally = nullptr,
                 int32_t expectedStatus = STATUS_CONTINUE) {
    page->selectedButton = button;
    int32_t status = STATUS_NONE;
    Parameter *next = host.perform(page, &status, tally);
    EXPECT_EQ(status, expectedStatus);
    return next;
}

TEST(WalkHost, TalliesEachWriteOfAJobWithTheFixedClock) {
    const std::unique_ptr<WalkHost> host = openHost();
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(host->commands().size(), size_t{VORL_COMMAND_COUNT});
    EXPECT_EQ(host->commands()[0]->id, 1);
    ActionTally tally;
    click(*host, host->commands()[0]->parameter, 1, &tally);  // Print
    const vorl::test::expected::Writes job = vorl::test::expected::nozzleCheckJob({2000, 1, 1, 0, 0, 0, 0});
    EXPECT_EQ(tally.writes, job.size());
    EXPECT_EQ(tally.sent, vorl::test::expected::concat(job));
    EXPECT_TRUE(tally.openedSlots.empty());
}

TEST(WalkHost, ASheetsDataIsAskedForByItsSlotAndNeverOpens) {
    const std::unique_ptr<WalkHost> host = openHost();
    ASSERT_NE(host, nullptr);
    Parameter *page = click(*host, host->commands()[2]->parameter, 1);  // Next >
    ASSERT_NE(page, nullptr);
    page = click(*host, page, 1);  // Skip >> the vertical sheet
    ASSERT_NE(page, nullptr);
    ActionTally tally;
    click(*host, page, 2, &tally);  // Print the black sheet
    EXPECT_EQ(tally.openedSlots, std::vector<int32_t>{VORL_SLOT_SHEET_BLACK});
    EXPECT_GT(tally.writes, 0u);
    EXPECT_FALSE(tally.sent.empty());
}

TEST(WalkHost, APlugInThatCannotLoadIsAPlugInFailure) {
    const vorl::test::TempDir dir;
    Error error;
    EXPECT_EQ(WalkHost::open(dir / "libvorl.so", &error), nullptr);
    EXPECT_EQ(error.kind, vorl::host::ErrorKind::plugin);
    EXPECT_NE(error.message.find(dir / "libvorl.so"), std::string::npos) << error.message;
}

}  // namespace
