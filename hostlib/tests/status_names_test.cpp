/*
 * Checks the text shown for status and result codes, where a number without a name keeps its
 * digits behind a prefix, and the command number that a status hands over to.
 */
#include "hostlib/text/status_names.h"

#include <gtest/gtest.h>

#include "vorl.h"

namespace {

TEST(StatusNames, NamesAsTheInterfaceSpellsThemAndNumbersForOthers) {
    EXPECT_EQ(vorl::host::statusName(STATUS_CONTINUE), "CONTINUE");
    EXPECT_EQ(vorl::host::statusName(STATUS_HEAD_CLEANING), "HEAD_CLEANING");
    EXPECT_EQ(vorl::host::statusName(9), "STATUS 9");
    EXPECT_EQ(vorl::host::resultName(RESULT_OK), "RESULT_OK");
    EXPECT_EQ(vorl::host::resultName(ERR_NO_CALLBACK), "ERR_NO_CALLBACK");
    EXPECT_EQ(vorl::host::resultName(-7), "RESULT -7");
}

TEST(StatusNames, OnlyTheTwoHandOverStatusesNameACommand) {
    // Runs one past STATUS_HEAD_CLEANING, so the value just beyond the last name must give 0 too.
    for (int32_t status = STATUS_NONE; status <= STATUS_HEAD_CLEANING + 1; ++status) {
        const int32_t expected = status == STATUS_NOZZLE_CHECK ? 1 : status == STATUS_HEAD_CLEANING ? 2 : 0;
        EXPECT_EQ(vorl::host::handOverCommand(status), expected) << status;
    }
}

}  // namespace
