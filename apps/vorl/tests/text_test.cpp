// Text for the terminal: wrapping by display width (CJK is two columns and
// breaks between characters), the language table, and the BMP round trip
// the sample images rely on.
#include <gtest/gtest.h>

#include "bmp.h"
#include "languages.h"
#include "terminal.h"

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
    vorl::app::Image image{8, 8, std::vector<uint32_t>(64, 0xFFFFFF)};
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
        const vorl::app::Image image{4, 4, std::vector<uint32_t>(16, colour)};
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

TEST(Languages, LocaleAndOptionPickAColumn) {
    const std::pair<const char *, int32_t> locales[] = {
        {"de_DE.UTF-8", 1}, {"fr", 2},    {"sv_SE@euro", 7}, {"zh_CN.GB18030", 10}, {"ko_KR", 11}, {"en_US.UTF-8", 0},
        {"C", 0},           {"POSIX", 0}, {"", 0},           {"ru_RU", 0}};
    for (const auto &[locale, column] : locales) EXPECT_EQ(vorl::app::languageFromLocale(locale), column) << locale;
    EXPECT_EQ(vorl::app::parseLanguage("9"), 9);
    EXPECT_EQ(vorl::app::parseLanguage("ja"), 9);
    EXPECT_EQ(vorl::app::parseLanguage("0"), 0);
    EXPECT_EQ(vorl::app::parseLanguage("12"), std::nullopt);
    EXPECT_EQ(vorl::app::parseLanguage("9x"), std::nullopt);
    EXPECT_EQ(vorl::app::parseLanguage("German"), std::nullopt);
}

TEST(Bmp, RoundTripAndDamage) {
    const vorl::app::Image image{3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xABCDEF, 0x000000}};
    const std::vector<uint8_t> bytes = vorl::app::encodeBmp(image);
    vorl::host::Error error;
    const std::optional<vorl::app::Image> back = vorl::app::decodeBmp(bytes, &error);
    ASSERT_TRUE(back) << error.message;
    EXPECT_EQ(back->pixels, image.pixels);
    const std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 4);
    EXPECT_FALSE(vorl::app::decodeBmp(cut, &error));
    EXPECT_EQ(error.message, "BMP file is cut short");
    EXPECT_FALSE(vorl::app::decodeBmp(std::vector<uint8_t>(10, 'B'), &error));
}

}  // namespace
