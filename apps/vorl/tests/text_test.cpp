// Text for the terminal: wrapping by display width (CJK is two columns and
// breaks between characters), pictures drawn in cells, JSON text and
// converted streams.
#include <gtest/gtest.h>

#include <sstream>

#include "hostlib/session/bmp.h"
#include "apps/vorl/json.h"
#include "apps/vorl/locale_text.h"
#include "apps/vorl/terminal.h"

namespace {

TEST(Wrap, BreaksAtSpacesAndKeepsLineFeeds) {
    EXPECT_EQ(vorl::app::wrap("one two three four\nfive", 10), "one two\nthree four\nfive\n");
    EXPECT_EQ(vorl::app::wrap("a verylongwordthatdoesnotfit b", 10), "a\nverylongwordthatdoesnotfit\nb\n");
    EXPECT_EQ(vorl::app::wrap("x  y", 10, "  "), "  x y\n");
}

TEST(Wrap, WideCharactersCountTwoAndBreakAnywhere) {
    const std::string nozzle =
        "\xE3\x83\x8E\xE3\x82\xBA\xE3\x83\xAB\xE3\x83\x81\xE3\x82\xA7\xE3\x83\x83\xE3\x82\xAF";  // 7 katakana
    EXPECT_EQ(vorl::app::displayWidth(nozzle), 14u);
    const std::string wrapped = vorl::app::wrap(nozzle, 10);
    EXPECT_EQ(wrapped, nozzle.substr(0, 15) + "\n" + nozzle.substr(15) + "\n");
    EXPECT_EQ(vorl::app::displayWidth("D\xC3\xBCsentest"), 9u);
}

// A line never starts with closing punctuation: "。" takes "す" down with it.
TEST(Wrap, ClosingPunctuationStaysWithItsCharacter) {
    // 印刷します。終了
    const std::string text =
        "\xE5\x8D\xB0\xE5\x88\xB7\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x99\xE3\x80\x82\xE7\xB5\x82\xE4\xBA\x86";
    EXPECT_EQ(vorl::app::wrap(text, 10), text.substr(0, 12) + "\n" + text.substr(12) + "\n");
}

// Lines of buttons break between items, never inside one, and every line
// stays within the width when the items do.
TEST(Wrap, ItemsBreakBetweenThemselves) {
    const std::vector<std::string> buttons = {"1 [Cancel]", "2 [Skip >>]", "3 [Print]*"};
    EXPECT_EQ(vorl::app::wrapItems("Buttons:", buttons, 80), "Buttons:  1 [Cancel]  2 [Skip >>]  3 [Print]*\n");
    EXPECT_EQ(vorl::app::wrapItems("Buttons:", buttons, 24), "Buttons:  1 [Cancel]\n  2 [Skip >>]\n  3 [Print]*\n");
    // An item wider than the line still stays whole, on a line of its own.
    EXPECT_EQ(vorl::app::wrapItems("Buttons:", {"1 [A very long label]", "2 [B]"}, 12),
              "Buttons:\n  1 [A very long label]\n  2 [B]\n");
}

// A nozzle check is thin lines: a scaled-down sample keeps every line at
// its full colour (each cell takes the darkest pixel it covers).
TEST(Pictures, ScalingDownKeepsThinLines) {
    vorl::host::Image image{8, 8, std::vector<uint32_t>(64, 0xFFFFFF)};
    for (int x = 0; x < 8; ++x) image.pixels[static_cast<size_t>(3 * 8 + x)] = 0x00A0E0;  // one line, row 3
    const std::vector<std::string> rows = vorl::app::drawImage(image, 4, vorl::app::ColourDepth::truecolor);
    ASSERT_EQ(rows.size(), 2u);  // 4 pixel rows, two per cell
    EXPECT_NE(rows[0].find("\x1b[48;2;0;160;224m"), std::string::npos) << rows[0];
    EXPECT_EQ(rows[1].find("0;160;224"), std::string::npos) << rows[1];
}

// With eight colours a faded ink on paper is dithered with white, so it
// neither vanishes nor passes for the full ink; a full ink is drawn plain.
TEST(Pictures, EightColoursDitherOnlyTints) {
    const auto codes = [](uint32_t colour) {
        const vorl::host::Image image{4, 4, std::vector<uint32_t>(16, colour)};
        std::string all;
        for (const std::string &row : vorl::app::drawImage(image, 4, vorl::app::ColourDepth::basic8)) all += row;
        return all;
    };
    const std::string faded = codes(0xF8EC9A);
    EXPECT_NE(faded.find("\x1b[33m"), std::string::npos) << faded;  // yellow
    EXPECT_NE(faded.find("\x1b[47m"), std::string::npos) << faded;  // and white
    const std::string full = codes(0xF0D000);
    EXPECT_EQ(full.find("7m"), std::string::npos) << full;
    EXPECT_EQ(vorl::app::drawImage({1, 1, {0}}, 1, vorl::app::ColourDepth::indexed256),
              std::vector<std::string>{"\x1b[38;5;16m\x1b[48;5;16m\xE2\x96\x80\x1b[0m"});
}

}  // namespace

TEST(Json, QuotedTextAlwaysParses) {
    const std::pair<std::string, std::string> cases[] = {
        {"D\xC3\xBCsentest", "\"D\xC3\xBCsentest\""},
        {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
        {"line\nnext\x1b[2J\x7f", "\"line\\nnext\\u001b[2J\\u007f\""},
        // Not UTF-8: a stray continuation byte, a cut character, an overlong form, a surrogate.
        {"\x80x\xE3\x81", "\"\\ufffdx\\ufffd\\ufffd\""},
        {"\xC0\xAF\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd\""},
    };
    for (const auto &[text, quoted] : cases) EXPECT_EQ(vorl::app::json::quote(text), quoted) << text;
}

TEST(ConvertedStream, CharactersCutBetweenWritesAndBadBytes) {
    std::ostringstream out;
    {
        const vorl::app::ConvertedStream latin1(out, "ISO-8859-1");
        // "ü" arrives in two writes; "ノ" has no Latin-1 form; 0xFF is not UTF-8.
        out << "D\xC3" << std::flush << "\xBCsentest \xE3\x83\x8E \xFF!";
    }
    EXPECT_EQ(out.str(), "D\xFCsentest ? ?!");
    std::ostringstream same;
    {
        const vorl::app::ConvertedStream utf8(same, "UTF-8");
        same << "\xE3\x83\x8E";
    }
    EXPECT_EQ(same.str(), "\xE3\x83\x8E");
}
