// The format helper translations rely on: arguments by position, so a
// translation may put them in another order.
#include "hostlib/text/i18n.h"

#include <gtest/gtest.h>

namespace {

TEST(Format, ArgumentsByPosition) {
    const struct {
        const char *pattern;
        const char *expected;
    } cases[] = {
        {"no button \"%1$s\"; the buttons are %2$s", "no button \"x\"; the buttons are 1 \"Print\""},
        {"%2$s: \"%1$s\"", "1 \"Print\": \"x\""},  // reordered
        {"%1$s and %1$s", "x and x"},              // used twice
        {"100%% of %1$s", "100% of x"},
        {"%3$s", ""},                        // no such argument: nothing, never a crash
        {"50% %s %1$d %", "50% %s %1$d %"},  // not a placeholder of the helper: kept
    };
    for (const auto &c : cases) EXPECT_EQ(vorl::host::format(c.pattern, {"x", "1 \"Print\""}), c.expected) << c.pattern;
}

TEST(Translate, OriginalsUntilStarted) {
    // A host that never starts translations (the CUPS filter) keeps English.
    EXPECT_STREQ(_("Finished."), "Finished.");
    EXPECT_STREQ(P_("%1$s answer", "%1$s answers", 2), "%1$s answers");
}

}  // namespace
