// The nozzle check wizard through the loaded plug-in.
#include "tests/plugin/plugin_fixture.h"

namespace {

using NozzleCheck = PluginTest;

TEST_F(NozzleCheck, PrintSendsTheJobAndReturnsTheResultPage) {
    // Slot 4 feeds the first image and slot 1 the second, so slot order and image order differ.
    start(0, {{4, "good.bmp"}, {1, "clean.bmp"}});
    // The clock is set after start but before the click, because the job takes its time during the
    // click. Every date and time field but the last is nonzero.
    host().clock.now = LocalTime{2031, 12, 24, 23, 59, 58, 0};
    int32_t status = 0;
    Parameter *page = click(firstPage(0), 1, status);
    EXPECT_EQ(status, STATUS_CONTINUE);
    ASSERT_NE(page, nullptr);
    const vorl::test::expected::Writes job = vorl::test::expected::nozzleCheckJob(host().clock.now);
    EXPECT_EQ(writes(), job);
    EXPECT_EQ(job.size(), 23u);
    EXPECT_EQ(vorl::test::expected::concat(job).size(), 139u);
    // One reading serves the whole job. With two readings, a job could carry parts of two
    // different times if the clock moved on in between.
    EXPECT_EQ(host().clock.calls, 1);

    EXPECT_STREQ(page->message,
                 "Compare the printed pattern with the sample above. If the nozzle check pattern does not print "
                 "satisfactorily, click [Clean]. Click [Finish] to quit.\nNote: The pattern printed will differ "
                 "from that shown above if the color ink cartridges are expended.");
    ASSERT_EQ(page->bitmapCount, 2);
    EXPECT_STREQ(page->bitmaps[0].label, "Good");
    EXPECT_STREQ(page->bitmaps[0].path, "good.bmp");
    EXPECT_STREQ(page->bitmaps[1].label, "Cleaning needed");
    EXPECT_STREQ(page->bitmaps[1].path, "clean.bmp");
}

TEST_F(NozzleCheck, ButtonsGiveTheirStatusesAndOnlyPrintSends) {
    start();
    Parameter *first = firstPage(0);
    EXPECT_EQ(first->selectedButton, 0);  // "Cancel" at load
    int32_t status = 0;
    // This is the one click here that prints. It is needed to reach the result page, and click
    // clears its writes before the rows are checked.
    Parameter *result = click(first, 1, status);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->selectedButton, 0);  // "Clean" at load

    const struct {
        Parameter *page;
        int32_t button;
        int32_t status;
    } rows[] = {
        {first, 0, STATUS_CANCEL},
        {result, 0, STATUS_HEAD_CLEANING},
        {result, 1, STATUS_FINISH},
    };
    for (const auto &row : rows) {
        // Status is reset so that a value left from the row before cannot pass for this one.
        status = 0;
        EXPECT_EQ(click(row.page, row.button, status), nullptr);
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(host().printer.callCount, 0);
    }
}

TEST_F(NozzleCheck, InvalidButtonSendsNothingAndCancels) {
    start();
    // The page has buttons 0 and 1, so 2 is the first index past the end. The result is the same
    // as for "Cancel".
    for (int32_t button : {2, -1, 1000}) {
        int32_t status = 0;
        EXPECT_EQ(click(firstPage(0), button, status), nullptr);
        EXPECT_EQ(status, STATUS_CANCEL);
        EXPECT_EQ(host().printer.callCount, 0);
    }
}

TEST_F(NozzleCheck, FailedWriteBecomesStreamErrorWithoutPage) {
    start();
    host().printer.failAtCall = 1;
    int32_t status = 0;
    EXPECT_EQ(click(firstPage(0), 1, status), nullptr);
    EXPECT_EQ(status, STATUS_STREAM_ERROR);
    // One call means the plug-in gave up at the first refused write instead of going on with the
    // job or repeating it.
    EXPECT_EQ(host().printer.callCount, 1);

    // The next perform call starts clean and repeats the remembered choice.
    host().printer.failAtCall = 0;
    firstPage(0)->selectedButton = 1;
    host().printer.received.clear();
    // performCommand is called directly here, so the received bytes have to be cleared by hand
    // above. A failAtCall of 0 matches no call, and the whole job goes through.
    Parameter *page = plugin->performCommand(vorl::test::TestHost::writeCallback(), firstPage(0), &status);
    EXPECT_NE(page, nullptr);
    EXPECT_EQ(status, STATUS_CONTINUE);
    EXPECT_EQ(host().printer.received,
              vorl::test::expected::concat(vorl::test::expected::nozzleCheckJob(host().clock.now)));
}

// Images take their paths when the list is fetched, not when a slot is set. A replaced copy must
// therefore live on while an image still points to it, and the live block counts below follow that
// rule.
TEST_F(NozzleCheck, ImagePathsFollowTheSlotsAtEachListFetch) {
    start(0, {{4, "good-1.bmp"}});
    int32_t status = 0;
    Parameter *result = click(firstPage(0), 1, status);
    ASSERT_NE(result, nullptr);
    EXPECT_STREQ(result->bitmaps[0].path, "good-1.bmp");
    EXPECT_EQ(result->bitmaps[1].path, nullptr);  // slot 1 never set

    // Set again: the image keeps showing the earlier copy, which stays alive.
    ASSERT_EQ(plugin->setResource(4, "good-2.bmp"), RESULT_OK);
    // "good-2.bmp" was never shown, so its copy is freed as soon as it is replaced. "good-1.bmp"
    // is still shown and stays.
    ASSERT_EQ(plugin->setResource(4, "good-3.bmp"), RESULT_OK);
    EXPECT_STREQ(result->bitmaps[0].path, "good-1.bmp");
    EXPECT_EQ(host().allocator.live.size(), 4u);  // block, slots, shown copy, current copy

    // Re-setting a slot with the very path an image shows is safe.
    ASSERT_EQ(plugin->setResource(4, result->bitmaps[0].path), RESULT_OK);
    ASSERT_EQ(plugin->getCommandList(&count, list.data()), RESULT_OK);
    EXPECT_STREQ(result->bitmaps[0].path, "good-1.bmp");
    // The fetch moved the image to the new copy with the same text, which leaves the block, the
    // slot array and that copy.
    EXPECT_EQ(host().allocator.live.size(), 3u);  // the earlier copy went back

    ASSERT_EQ(plugin->release(), RESULT_OK);
    // The page records outlive the context, so release has to clear the image paths or they would
    // point to freed copies.
    EXPECT_EQ(result->bitmaps[0].path, nullptr);
    EXPECT_EQ(result->bitmaps[1].path, nullptr);
}

}  // namespace
