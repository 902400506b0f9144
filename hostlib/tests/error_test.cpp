// A failure path in one line: fail() fills the error it is given, tolerates
// none, and always answers false.
#include <gtest/gtest.h>

#include "hostlib/core/error.h"

namespace {

using vorl::host::Error;
using vorl::host::ErrorKind;

TEST(Fail, FillsTheErrorAndAnswersFalse) {
    Error error{ErrorKind::usage, "an older failure"};
    EXPECT_FALSE(vorl::host::fail(&error, ErrorKind::printer, "writing to lp0 failed"));
    EXPECT_EQ(error.kind, ErrorKind::printer);
    EXPECT_EQ(error.message, "writing to lp0 failed");
    EXPECT_FALSE(vorl::host::fail(nullptr, ErrorKind::input, "nobody listens"));
}

}  // namespace
