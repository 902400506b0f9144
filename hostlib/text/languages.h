// The catalogue columns the program can ask the plug-in for, and how a
// locale name or a --language value picks one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorl::host {

struct Language {
    std::string_view code;  // the locale prefix, e.g. "de" for de_DE.UTF-8
    int32_t column;         // the catalogue column handed to vorlInitialize
    std::string_view name;
    // Territories whose script the column is written in ("CN SG"); empty
    // for every territory. A locale of another territory gets English.
    std::string_view territories;
};

// Column 0 is the catalogue's key column: the built-in English texts.
inline constexpr Language kLanguages[] = {
    {"en", 0, "English", ""},
    {"de", 1, "German", ""},
    {"fr", 2, "French", ""},
    {"it", 3, "Italian", ""},
    {"es", 4, "Spanish", ""},
    {"pt", 5, "Brazilian Portuguese", ""},
    {"nl", 6, "Dutch", ""},
    {"sv", 7, "Swedish", ""},
    {"pl", 8, "Polish", ""},
    {"ja", 9, "Japanese", ""},
    // Taiwan, Hong Kong and Macao write Traditional Chinese.
    {"zh", 10, "Simplified Chinese", "CN SG"},
    {"ko", 11, "Korean", ""},
};

// The column for a locale name such as "fr_CA.UTF-8" (or a LANGUAGE entry
// such as "fr"); 0 for "C", "POSIX" and an empty name; nullopt for a
// language the catalogue does not carry or a territory its column is not
// written for ("zh_TW").
std::optional<int32_t> columnForLocale(std::string_view locale);

// columnForLocale, English where there is no column.
int32_t languageFromLocale(std::string_view locale);

// The locale that messages follow: LC_ALL, else LC_MESSAGES, else LANG.
std::string messageLocale();

struct LanguageChoice {
    int32_t column = 0;
    std::string note;  // set when the environment asked for a language without a column
};

// The column the environment asks for, as gettext reads it: the first
// entry of LANGUAGE (a list such as "pt_BR:pt:de") that has a column, unless
// the message locale is C or POSIX (then LANGUAGE is ignored); without
// LANGUAGE the message locale's column. English with a note when neither
// has a column.
LanguageChoice languageFromEnvironment();

// A --language value: a column number 0..11 or a code from the table.
std::optional<int32_t> parseLanguage(std::string_view text);

// The gettext language the program's own messages take for a column:
// "de", "pt_BR", "zh_CN"; "en" for column 0 and a column not in the table.
std::string messageLanguage(int32_t column);

// Every accepted value, for error messages: "0 en English, 1 de German, ...".
std::string languageChoices();

}  // namespace vorl::host
