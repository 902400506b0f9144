/*
 * Checks how two labels are compared and how typed text is matched to one entry of a label list.
 * Both tests run through a table and print the failing row's text.
 */
#include "hostlib/text/labels.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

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

// A whole label wins over the labels it starts; a start must name one label.
TEST(Labels, UniqueStartsNameALabel) {
    const std::vector<std::string_view> labels = {"Realignment", " Cancel",    "Next >",
                                                  "Next >>",     "All Colors", "All except Black"};
    struct Case {
        const char *wanted;
        std::optional<size_t> index;
        std::vector<size_t> candidates;
    };
    // "next >" equals entry 2 and also starts entry 3, so it gives 2; "next" equals neither and
    // starts both, so it gives no index. Empty text starts every label and still names none.
    const Case cases[] = {
        {"re", 0, {}},        {"CANCEL", 1, {}},   {" c ", 1, {}},   {"next >", 2, {}},        {"next >>", 3, {}},
        {"next", {}, {2, 3}}, {"all", {}, {4, 5}}, {"all e", 5, {}}, {"Realignments", {}, {}}, {"", {}, {}},
        {"x", {}, {}},
    };
    for (const Case &c : cases) {
        // The 99 is there to be removed: a call that left the list alone would fail the comparison
        // below.
        std::vector<size_t> candidates{99};
        EXPECT_EQ(vorl::host::matchLabel(labels, c.wanted, &candidates), c.index) << c.wanted;
        EXPECT_EQ(candidates, c.candidates) << c.wanted;
    }
}

}  // namespace
