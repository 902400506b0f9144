// The catalogue columns: a locale name or a --language value picks one, and
// a language or a territory the catalogue has no column for gets English.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hostlib/text/languages.h"

namespace {

TEST(Languages, LocaleAndOptionPickAColumn) {
    // The codeset after the dot and the modifier after the @ play no part, so "sv_SE@euro" is
    // column 7. The territory does count for Chinese: "zh", "zh_CN" and "zh_SG" give 10, but
    // "zh_TW" gives 0.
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
    for (const auto &[locale, column] : locales) EXPECT_EQ(vorl::host::languageFromLocale(locale), column) << locale;
    EXPECT_EQ(vorl::host::parseLanguage("9"), 9);
    EXPECT_EQ(vorl::host::parseLanguage("ja"), 9);
    EXPECT_EQ(vorl::host::parseLanguage("0"), 0);
    // 12 is one past the last column, 11. A number must fill the whole value, so "9x" is refused
    // rather than read as 9, and a language's English name is no code.
    EXPECT_EQ(vorl::host::parseLanguage("12"), std::nullopt);
    EXPECT_EQ(vorl::host::parseLanguage("9x"), std::nullopt);
    EXPECT_EQ(vorl::host::parseLanguage("German"), std::nullopt);
}

// The variables messages follow, cleared for each case and put back after.
class LanguageEnvironment : public ::testing::Test {
protected:
    // SetUp and TearDown both walk this list, so a variable that a case sets must be named here,
    // or its value would leak into later tests.
    static constexpr const char *kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"};
    void SetUp() override {
        for (const char *name : kNames) {
            // The value is copied into saved_ before the unset, because the pointer getenv returns
            // need not stay valid after it. A variable that was not set gets no entry and so stays
            // unset after the test.
            if (const char *value = std::getenv(name)) saved_.emplace_back(name, value);
            ::unsetenv(name);
        }
    }
    void TearDown() override {
        // Clearing comes first, so that a variable set by a case but absent before the test does
        // not survive it.
        for (const char *name : kNames) ::unsetenv(name);
        for (const auto &[name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    }

private:
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(LanguageEnvironment, LanguageIsReadAsGettextReadsIt) {
    // A null pointer means the variable is unset, which differs from an empty value. The last
    // field tells whether the choice must carry a note.
    struct Case {
        const char *lcAll, *lcMessages, *lang, *language;
        int32_t column;
        bool note;
    };
    // LANGUAGE replaces the locale's language instead of adding to it: "de_DE" with "ru:uk" ends
    // in column 0, not in German. A note is due when the language asked for has no column; C,
    // POSIX or nothing set gives English without one.
    const Case cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", nullptr, 1, false},
        {nullptr, "fr_FR", "de_DE", nullptr, 2, false},        // LC_MESSAGES before LANG
        {"it_IT", "fr_FR", "de_DE", nullptr, 3, false},        // LC_ALL before both
        {nullptr, nullptr, "de_DE", "ru:pt_BR:es", 5, false},  // the first entry with a column
        {nullptr, nullptr, "de_DE", "::nl", 6, false},         // empty entries skipped
        {"C", nullptr, nullptr, "de", 0, false},               // C: LANGUAGE ignored
        {nullptr, nullptr, "POSIX", "de", 0, false},
        {nullptr, nullptr, nullptr, nullptr, 0, false},
        {nullptr, nullptr, "ru_RU.UTF-8", nullptr, 0, true},
        {nullptr, nullptr, "de_DE", "ru:uk", 0, true},
        {nullptr, nullptr, "zh_TW.UTF-8", nullptr, 0, true},
    };
    for (const Case &c : cases) {
        const std::pair<const char *, const char *> values[] = {
            {"LC_ALL", c.lcAll}, {"LC_MESSAGES", c.lcMessages}, {"LANG", c.lang}, {"LANGUAGE", c.language}};
        std::string name;
        for (const auto &[variable, value] : values) {
            // The previous case's values are still in the environment, so a variable this case
            // does not use has to be unset here.
            if (value == nullptr) {
                ::unsetenv(variable);
            } else {
                ::setenv(variable, value, 1);
                name += std::string(variable) + "=" + value + " ";
            }
        }
        const vorl::host::LanguageChoice choice = vorl::host::languageFromEnvironment();
        EXPECT_EQ(choice.column, c.column) << name;
        EXPECT_EQ(!choice.note.empty(), c.note) << name << choice.note;
    }
}

TEST(Languages, EachColumnHasItsMessageLanguage) {
    // Columns outside 0 to 11, here 12 and -1, fall back to "en" instead of indexing past the
    // table.
    const std::pair<int32_t, const char *> columns[] = {{0, "en"},  {1, "de"},  {5, "pt_BR"}, {10, "zh_CN"},
                                                        {11, "ko"}, {12, "en"}, {-1, "en"}};
    for (const auto &[column, language] : columns) {
        EXPECT_EQ(vorl::host::messageLanguage(column), language) << column;
    }
    // Number and code must both lead back to the entry's own column, so a new entry with a
    // repeated code or a number the parser refuses fails here.
    for (const vorl::host::Language &language : vorl::host::kLanguages) {
        EXPECT_EQ(vorl::host::parseLanguage(std::to_string(language.column)), language.column);
        EXPECT_EQ(vorl::host::parseLanguage(language.code), language.column);
    }
}

}  // namespace
