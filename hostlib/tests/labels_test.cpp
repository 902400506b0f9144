#include "labels.h"

#include <gtest/gtest.h>

namespace {

TEST(Labels, SameTextInAnyAsciiCase) {
    struct Case {
        const char *a;
        const char *b;
        bool same;
    };
    const Case cases[] = {
        {"Next >", "next >", true},       {"HEAD-CLEANING", "head-cleaning", true},
        {"Next", "Next >", false},        {"", "", true},
        {"D\xC3\xBC", "d\xC3\xBC", true}, {"\xC3\x9C", "\xC3\xBC", false},  // no case folding beyond ASCII
    };
    for (const Case &c : cases) EXPECT_EQ(vorl::host::sameLabel(c.a, c.b), c.same) << c.a << " / " << c.b;
}

}  // namespace
