// Text from a file on the terminal: every control character (and every
// bidirectional control) and every byte that is not UTF-8 becomes visible,
// the rest passes unchanged.
#include "hostlib/text/visible_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vorl::host::LineBreaks;
using vorl::host::visibleText;

std::string bad(int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += "\xEF\xBF\xBD";
    return out;
}

TEST(VisibleText, ControlsAreShownAndTextPasses) {
    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"Cancel", "Cancel"},
        {"\xE3\x83\x8E\xE3\x82\xBA\xE3\x83\xAB D\xC3\xBCse \xF0\x9F\x96\xA8",
         "\xE3\x83\x8E\xE3\x82\xBA\xE3\x83\xAB D\xC3\xBCse \xF0\x9F\x96\xA8"},
        {"\x1b]0;owned\x07", "\\e]0;owned\\x07"},                // window title
        {"\x1b]52;c;ZWNobw==\x1b\\", "\\e]52;c;ZWNobw==\\e\\"},  // clipboard
        {"Print\rCancel", "Print\\rCancel"},                     // overwritten label
        {"a\tb\x7f\x01", "a\\tb\\x7f\\x01"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"\xC2\x9B"
         "2J",
         "\\u009b2J"},             // C1 CSI
        {"\xC2\xA0", "\xC2\xA0"},  // no-break space is text
        // Bidirectional controls, which reorder what follows: first and last
        // of each range; the letters around them stay.
        {"Evil\xE2\x80\xAEtxt.exe", "Evil\\u202etxt.exe"},  // right-to-left override
        {"\xE2\x80\xAA\xE2\x81\xA6\xE2\x81\xA9\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C",
         "\\u202a\\u2066\\u2069\\u200e\\u200f\\u061c"},
        {"\xE2\x80\x8D\xE2\x80\xAF\xD8\x9B", "\xE2\x80\x8D\xE2\x80\xAF\xD8\x9B"},  // their neighbours pass
        {"cut \xE3\x83", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},                          // cut sequence
        // overlong, surrogate, beyond U+10FFFF, never UTF-8: one U+FFFD per byte
        {"\xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80 \xFF", bad(2) + " " + bad(3) + " " + bad(4) + " " + bad(1)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(visibleText(c.text), c.shown) << c.shown;
        // Shown twice is shown once.
        EXPECT_EQ(visibleText(visibleText(c.text)), visibleText(c.text)) << c.shown;
    }
}

TEST(VisibleText, MessagesKeepTheirLineBreaks) {
    EXPECT_EQ(visibleText("one\ntwo\r\n", LineBreaks::keep), "one\ntwo\\r\n");
    EXPECT_EQ(visibleText("one\ntwo", LineBreaks::show), "one\\ntwo");
}

}  // namespace
