/*
 * Turns status values into words in the run's language. States and level meanings go through a
 * switch, while reasons are split by reasonBase into keyword and severity and looked up in
 * kReasons. The table holds untranslated text marked with N_, so the translation happens at each
 * call, not when the table is built.
 */
#include "hostlib/status/status_words.h"

#include <utility>

#include "hostlib/text/i18n.h"
#include "hostlib/text/visible_text.h"

namespace vorl::host {

namespace {

// The state reasons a person can act on, by their keyword without suffix.
constexpr std::pair<std::string_view, const char *> kReasons[] = {
    {"media-empty", N_("out of paper")},
    {"media-needed", N_("paper needed")},
    {"media-low", N_("low on paper")},
    {"media-jam", N_("paper jam")},
    {"door-open", N_("door open")},
    {"cover-open", N_("cover open")},
    {"input-tray-missing", N_("paper tray missing")},
    {"output-area-full", N_("output tray full")},
    {"marker-supply-empty", N_("out of ink")},
    {"marker-supply-low", N_("low on ink")},
    {"marker-waste-full", N_("waste ink container full")},
    {"marker-waste-almost-full", N_("waste ink container almost full")},
    {"toner-empty", N_("out of toner")},
    {"toner-low", N_("low on toner")},
    {"offline", N_("off-line")},
    {"paused", N_("paused")},
    {"shutdown", N_("switched off")},
    {"connecting-to-device", N_("connecting to the printer")},
    {"timed-out", N_("not answering")},
    {"other", N_("printer error")},
};

}  // namespace

std::string stateWords(PrinterState state) {
    switch (state) {
        case PrinterState::idle:
            return _("idle");
        case PrinterState::processing:
            return _("printing");
        case PrinterState::stopped:
            return _("stopped");
        case PrinterState::unknown:
            break;
    }
    // Shared by unknown and by any value outside the enum. The switch has no default, so a
    // compiler can warn when a new state lacks a case.
    return _("state unknown");
}

// The base must equal a table name in full. "toner-low-warning" splits into "toner-low" and
// warning, matches its row and gives "low on toner (warning)"; a report severity adds nothing to
// the words.
std::string reasonWords(std::string_view keyword) {
    ReasonSeverity severity = ReasonSeverity::report;
    const std::string_view base = reasonBase(keyword, &severity);
    for (const auto &[name, words] : kReasons) {
        if (base != name) continue;
        switch (severity) {
            case ReasonSeverity::error:
                return format(_("%1$s (error)"), {translate(words)});
            case ReasonSeverity::warning:
                return format(_("%1$s (warning)"), {translate(words)});
            case ReasonSeverity::report:
                return translate(words);
        }
    }
    // No row matched: the whole keyword is shown, suffix included, so the severity is not lost. It
    // goes through visibleText because a printer's keyword may hold any bytes.
    return visibleText(keyword);
}

std::string meaningWords(LevelMeaning meaning) {
    switch (meaning) {
        case LevelMeaning::notAvailable:
            return _("not available");
        case LevelMeaning::unknown:
            return _("unknown");
        case LevelMeaning::someRemaining:
            return _("some left");
        case LevelMeaning::percent:
            break;
    }
    // A percent has no words of its own; the caller shows the number in Supply::level.
    return "";
}

}  // namespace vorl::host
