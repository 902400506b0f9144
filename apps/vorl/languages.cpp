/*
 * Finds a language's column in kLanguages from a locale name or from what the user typed.
 * messageLocale picks the locale name out of the environment, in a form languageFromLocale can
 * take.
 */
#include "languages.h"

#include <charconv>
#include <cstdlib>

namespace vorl::app {

int32_t languageFromLocale(std::string_view locale) {
    // "de_DE.UTF-8@euro" -> "de": the language is what comes before the
    // territory, codeset and modifier.
    const size_t end = locale.find_first_of("_.@");
    const std::string_view prefix = locale.substr(0, end);
    for (const Language &language : kLanguages) {
        if (language.code == prefix) return language.column;
    }
    // A locale that matches no code, such as "C" or an empty one, gets column 0.
    return 0;
}

std::string messageLocale() {
    // The order is the precedence: the first variable that is set and not empty wins.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

std::optional<int32_t> parseLanguage(std::string_view text) {
    int32_t column = -1;
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), column);
    const bool numeric = error == std::errc{} && rest == text.data() + text.size();
    for (const Language &language : kLanguages) {
        // Text that is wholly a number is compared with columns only; anything else, such as "1x",
        // has to equal a code exactly.
        if (numeric ? language.column == column : language.code == text) return language.column;
    }
    return std::nullopt;
}

std::string languageChoices() {
    std::string out;
    for (const Language &language : kLanguages) {
        if (!out.empty()) out += ", ";
        out += std::to_string(language.column) + " " + std::string(language.code) + " " + std::string(language.name);
    }
    return out;
}

}  // namespace vorl::app
