// Text for the terminal: wrapping by display width (CJK is two columns and
// breaks between characters), the language table, and the BMP round trip
// the sample images rely on.
#include <gtest/gtest.h>

#include <sstream>

#include "bmp.h"
#include "json.h"
#include "languages.h"
#include "locale_text.h"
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

TEST(Languages, LocaleAndOptionPickAColumn) {
    const std::pair<const char *, int32_t> locales[] = {{"de_DE.UTF-8", 1},
                                                        {"fr", 2},
                                                        {"sv_SE@euro", 7},
                                                        {"zh_CN.GB18030", 10},
                                                        {"ko_KR", 11},
                                                        {"en_US.UTF-8", 0},
                                                        {"C", 0},
                                                        {"POSIX", 0},
                                                        {"", 0},
                                                        {"ru_RU", 0},
                                                        {"zh_TW.UTF-8", 0},
                                                        {"zh_SG", 10},
                                                        {"zh", 10}};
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
