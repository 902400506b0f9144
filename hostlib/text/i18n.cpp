#include "hostlib/text/i18n.h"

#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

// Bumped to make gettext forget the translations it has looked up.
extern "C" int _nl_msg_cat_cntr;

namespace vorl::host {

namespace {

constexpr const char *kDomain = "vorl";
bool started = false;

bool isCLocale(const char *name) {
    return name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
}

}  // namespace

void startTranslations(const std::string &language, const std::string &localeDir) {
    // gettext takes the language from LANGUAGE, but ignores LANGUAGE while
    // LC_MESSAGES is the C or POSIX locale (not C.UTF-8, which honours it):
    // then the built-in C.UTF-8 stands in.
    ::setenv("LANGUAGE", language.c_str(), 1);
    if (isCLocale(std::setlocale(LC_MESSAGES, ""))) std::setlocale(LC_MESSAGES, "C.UTF-8");
    ::bindtextdomain(kDomain, localeDir.c_str());
    ::bind_textdomain_codeset(kDomain, "UTF-8");
    // The C library's own texts (strerror) in the same language come in
    // UTF-8 too, as every text the program says: otherwise a locale that is
    // not installed (LC_CTYPE then ASCII) turns them into question marks.
    ::bind_textdomain_codeset("libc", "UTF-8");
    ++_nl_msg_cat_cntr;
    started = true;
}

const char *translate(const char *message) { return started ? ::dgettext(kDomain, message) : message; }

const char *translatePlural(const char *singular, const char *plural, uint64_t count) {
    // Plural rules look at the last digits: a count too big for unsigned
    // long (32 bits on i386) keeps them and stays above one million.
    const auto n = static_cast<unsigned long>(count < 1000000 ? count : count % 1000000 + 1000000);
    if (started) return ::dngettext(kDomain, singular, plural, n);
    return count == 1 ? singular : plural;
}

std::string format(std::string_view pattern, std::initializer_list<std::string_view> arguments) {
    std::string out;
    out.reserve(pattern.size());
    for (size_t at = 0; at < pattern.size(); ++at) {
        const char c = pattern[at];
        if (c != '%' || at + 1 == pattern.size()) {
            out += c;
        } else if (pattern[at + 1] == '%') {
            out += '%';
            ++at;
        } else if (const size_t n = static_cast<size_t>(pattern[at + 1] - '0');
                   n >= 1 && n <= 9 && pattern.substr(at + 2, 2) == "$s") {
            if (n <= arguments.size()) out += *(arguments.begin() + (n - 1));
            at += 3;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace vorl::host
