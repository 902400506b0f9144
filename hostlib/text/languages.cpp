/*
 * Picks a catalogue column from the environment, a locale name or a typed option value by
 * searching kLanguages. A locale name is split into language and territory;
 * languageFromEnvironment finds the message locale first, then tries the LANGUAGE entries or,
 * without that list, the locale itself through columnForLocale. A failed match stays nullopt up to
 * the callers that turn it into column 0, with or without a note. Nothing is cached, so each call
 * reads the environment anew.
 */
#include "hostlib/text/languages.h"

#include <charconv>
#include <cstdlib>
#include <optional>

namespace vorl::host {

namespace {

// "de_DE.UTF-8@euro" -> "de" and "DE": the language comes before the
// territory, codeset and modifier.
std::string_view languagePart(std::string_view locale) { return locale.substr(0, locale.find_first_of("_.@")); }

// Empty when there is no underscore or when it comes after the codeset or modifier has begun, as
// in "de.a_b". Without a dot or at sign find_first_of gives npos, and the comparison lets the
// underscore through.
std::string_view territoryPart(std::string_view locale) {
    const size_t underscore = locale.find('_');
    if (underscore == std::string_view::npos || underscore > locale.find_first_of(".@")) return {};
    const std::string_view rest = locale.substr(underscore + 1);
    return rest.substr(0, rest.find_first_of(".@"));
}

// Compares whole words between single spaces, so "C" is not found in "CN SG".
bool listed(std::string_view list, std::string_view word) {
    while (!list.empty()) {
        const size_t space = list.find(' ');
        if (list.substr(0, space) == word) return true;
        if (space == std::string_view::npos) break;
        list.remove_prefix(space + 1);
    }
    return false;
}

// The C locale in any character set ("C", "C.UTF-8"): English.
bool isCLocale(std::string_view locale) {
    return locale.empty() || locale == "C" || locale == "POSIX" || locale.substr(0, 2) == "C.";
}

// Where gettext ignores LANGUAGE: the C and POSIX locales themselves, not
// C.UTF-8 (Debian's default in containers), which honours it.
bool ignoresLanguageList(std::string_view locale) { return locale.empty() || locale == "C" || locale == "POSIX"; }

}  // namespace

std::optional<int32_t> columnForLocale(std::string_view locale) {
    if (isCLocale(locale)) return 0;
    const std::string_view prefix = languagePart(locale);
    const std::string_view territory = territoryPart(locale);
    for (const Language &language : kLanguages) {
        if (language.code != prefix) continue;
        // A bare "zh" passes, as does a language without a territory list. "zh_TW" stops here.
        if (!territory.empty() && !language.territories.empty() && !listed(language.territories, territory))
            return std::nullopt;
        return language.column;
    }
    return std::nullopt;
}

int32_t languageFromLocale(std::string_view locale) { return columnForLocale(locale).value_or(0); }

LanguageChoice languageFromEnvironment() {
    const std::string locale = messageLocale();
    const char *list = std::getenv("LANGUAGE");
    LanguageChoice choice;
    // Leaves before LANGUAGE counts: column 0 and no note, also when no locale variable is set.
    if (ignoresLanguageList(locale)) return choice;
    std::string_view asked = locale;
    if (list != nullptr && *list != '\0') {
        std::string_view entries = list;
        asked = entries;
        while (!entries.empty()) {
            const size_t colon = entries.find(':');
            const std::string_view entry = entries.substr(0, colon);
            // With "xx:pt_BR:de" the first entry has no column, the second gives 5 and "de" is not
            // reached. Empty entries are skipped because columnForLocale would take them for the C
            // locale and answer 0.
            if (!entry.empty()) {
                if (const std::optional<int32_t> column = columnForLocale(entry)) {
                    choice.column = *column;
                    return choice;
                }
            }
            if (colon == std::string_view::npos) break;
            entries.remove_prefix(colon + 1);
        }
    } else if (const std::optional<int32_t> column = columnForLocale(locale)) {
        choice.column = *column;
        return choice;
    }
    // Reached when no LANGUAGE entry has a column, even if the message locale has one, or when
    // there is no list and the locale has none. The column is still 0.
    choice.note = "the catalogue has no column for \"" + std::string(asked) +
                  "\"; the texts are in English (--language chooses: " + languageChoices() + ")";
    return choice;
}

std::string messageLocale() {
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = std::getenv(name);
        // A variable set to nothing counts as unset, so the next name gets its turn.
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

std::optional<int32_t> parseLanguage(std::string_view text) {
    int32_t column = -1;
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), column);
    // The whole text must be the number: "5" is numeric, while "5x" is compared as a code and fits
    // none. Codes are compared exactly, so "DE" gives nullopt.
    const bool numeric = error == std::errc{} && rest == text.data() + text.size();
    for (const Language &language : kLanguages) {
        if (numeric ? language.column == column : language.code == text) return language.column;
    }
    return std::nullopt;
}

std::string messageLanguage(int32_t column) {
    for (const Language &language : kLanguages) {
        if (language.column != column) continue;
        // The columns are written for Brazil and for the mainland.
        if (language.code == "pt") return "pt_BR";
        if (language.code == "zh") return "zh_CN";
        return std::string(language.code);
    }
    return "en";
}

std::string languageChoices() {
    std::string out;
    for (const Language &language : kLanguages) {
        if (!out.empty()) out += ", ";
        out += std::to_string(language.column) + " " + std::string(language.code) + " " + std::string(language.name);
    }
    return out;
}

}  // namespace vorl::host
