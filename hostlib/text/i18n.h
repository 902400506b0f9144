// The program's own words in the language of the run, through gettext
// (text domain "vorl"). Until startTranslations is called every message is
// its English original (the CUPS filter calls it for a job that is not in
// English, and writes its one line for the administrator in English).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vorl::host {

// From now on messages follow language, a gettext language name ("de",
// "pt_BR", "zh_CN"; "en" keeps the originals), whatever the locale: the
// .mo files are looked up in localeDir (<dir>/<language>/LC_MESSAGES/
// vorl.mo) and come out as UTF-8.
void startTranslations(const std::string &language, const std::string &localeDir);

// The translation of message, or message itself.
const char *translate(const char *message);
// The translation of singular or plural that fits count.
const char *translatePlural(const char *singular, const char *plural, uint64_t count);

// pattern with %1$s .. %9$s replaced by the arguments (in any order, so a
// translation may reorder them) and %% by %.
std::string format(std::string_view pattern, std::initializer_list<std::string_view> arguments);

}  // namespace vorl::host

// Marks a message for extraction (po/POTFILES) and translates it.
#define _(message) ::vorl::host::translate(message)
// Marks a message for extraction where it is defined; translate() where used.
#define N_(message) message
// A message with a plural form.
#define P_(singular, plural, count) ::vorl::host::translatePlural(singular, plural, count)
