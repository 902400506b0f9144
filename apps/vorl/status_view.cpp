/*
 * Turns a host::PrinterStatus into lines for a terminal, a one-line summary or a JSON object.
 * statusText and statusSummary share the helpers that name a supply and word its level, so both
 * describe it alike; statusJson writes the raw names and numbers instead. Colour is settled
 * outside the formatting: barColours looks at the descriptor and the environment, and the depth it
 * returns is what statusText takes, where ColourDepth::none also means no bars at all.
 */
#include "apps/vorl/status_view.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "apps/vorl/json.h"
#include "apps/vorl/locale_text.h"
#include "hostlib/status/status_words.h"
#include "hostlib/text/i18n.h"
#include "hostlib/text/visible_text.h"

namespace vorl::app {

namespace {

constexpr int kBarCells = 20;

// An unnamed supply is numbered from 1, so index 0 reads "supply 1".
std::string supplyName(const host::Supply &supply, size_t index) {
    return supply.name.empty() ? host::format(_("supply %1$s"), {std::to_string(index + 1)})
                               : host::visibleText(supply.name);
}

std::string levelWords(const host::Supply &supply) {
    return supply.meaning == host::LevelMeaning::percent ? std::to_string(supply.level) + "%"
                                                         : host::meaningWords(supply.meaning);
}

// colour is "#rrggbb", so the pairs start at 1, 3 and 5; "ff" gives 255. std::stoi throws where no
// hex digit stands.
int hexValue(const std::string &colour, size_t at) { return std::stoi(colour.substr(at, 2), nullptr, 16); }

// The escape that draws in colour (#rrggbb) at the terminal's depth.
std::string colourEscape(const std::string &colour, ColourDepth depth) {
    const int r = hexValue(colour, 1), g = hexValue(colour, 3), b = hexValue(colour, 5);
    switch (depth) {
        case ColourDepth::truecolor:
            return "\x1b[38;2;" + std::to_string(r) + ";" + std::to_string(g) + ";" + std::to_string(b) + "m";
        case ColourDepth::indexed256: {
            // Rounds 0..255 to the nearest of the colour cube's six steps: 128 gives (640 + 127) /
            // 255 = 3. With 16 as the cube's first index, #ff0000 becomes 16 + 36 * 5 = 196.
            const auto cube = [](int v) { return (v * 5 + 127) / 255; };
            return "\x1b[38;5;" + std::to_string(16 + 36 * cube(r) + 6 * cube(g) + cube(b)) + "m";
        }
        case ColourDepth::basic8:
        case ColourDepth::basic16: {
            // One bit for each channel that is at least 128, in the terminal's order red 1, green
            // 2, blue 4: #ffff00 gives 3, the escape for yellow. A 16-colour terminal gets the
            // same eight colours.
            const int code = (r >= 128 ? 1 : 0) + (g >= 128 ? 2 : 0) + (b >= 128 ? 4 : 0);
            return "\x1b[3" + std::to_string(code) + "m";
        }
        case ColourDepth::none:
            break;
    }
    return "";
}

std::string supplyLine(const host::Supply &supply, size_t index, size_t nameWidth, ColourDepth colours) {
    const std::string name = supplyName(supply, index);
    if (colours == ColourDepth::none) return "  " + name + " " + levelWords(supply) + "\n";
    // nameWidth must be at least this name's width, or the unsigned subtraction wraps; statusText
    // passes the widest name's. Widths are terminal columns, since a name can have more bytes than
    // cells.
    std::string line = "  " + name + std::string(nameWidth - displayWidth(name) + 2, ' ');
    if (supply.meaning == host::LevelMeaning::percent) {
        // Adding 50 rounds to the nearest cell: 81 percent gives 1670 / 100 = 16 of 20 cells, and
        // 2 percent gives 90 / 100 = 0.
        const int filled = (supply.level * kBarCells + 50) / 100;
        std::string bar;
        for (int i = 0; i < filled; ++i) bar += "\u2588";
        // The reset follows the filled cells directly, so the empty cells and the level's words
        // keep the terminal's own colour.
        line += supply.color ? colourEscape(*supply.color, colours) + bar + "\x1b[0m" : bar;
        for (int i = filled; i < kBarCells; ++i) line += "\u2591";
        line += " ";
    }
    return line + levelWords(supply) + "\n";
}

std::string jsonList(const std::vector<std::string> &values) {
    std::string list = "[";
    for (size_t i = 0; i < values.size(); ++i) list += (i == 0 ? "" : ", ") + json::quote(values[i]);
    return list + "]";
}

std::string jsonNumber(const std::optional<int> &value) { return value ? std::to_string(*value) : "null"; }

std::string isoTime(std::chrono::system_clock::time_point at) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    std::tm utc{};
    char text[32] = "";
    // A time that gmtime_r cannot convert leaves the text empty.
    if (gmtime_r(&seconds, &utc) != nullptr) std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

}  // namespace

ColourDepth barColours(int fd) {
    const char *noColor = std::getenv("NO_COLOR");
    // The bars' cells are UTF-8: drawn where the terminal takes it, as the
    // text is converted for it (a locale that is not installed still names
    // its character set).
    if (::isatty(fd) != 1 || (noColor != nullptr && *noColor != '\0') || !isUtf8(terminalCharsetInUse())) {
        return ColourDepth::none;
    }
    return colourDepth(std::getenv("TERM"), std::getenv("COLORTERM"));
}

std::string statusText(const std::string &printer, const host::PrinterStatus &status, ColourDepth colours) {
    std::string text = host::format(_("Printer: %1$s"), {host::visibleText(printer)}) + "\n";
    // Without a source there is no state or level to show, so only the notes follow the printer's
    // line.
    if (status.source == host::StatusSource::none) {
        for (const std::string &note : status.notes) text += host::format(_("Note: %1$s"), {note}) + "\n";
        return text;
    }
    std::string state = host::stateWords(status.state);
    // accepting may be unset; only a definite false is mentioned.
    if (status.accepting && !*status.accepting) state = host::format(_("%1$s, not accepting jobs"), {state});
    text += host::format(_("State: %1$s"), {state}) + "\n";
    for (const std::string &reason : status.reasons) text += "  " + host::reasonWords(reason) + "\n";
    if (!status.message.empty()) text += host::format(_("Message: %1$s"), {host::visibleText(status.message)}) + "\n";
    if (status.supplies.empty()) {
        text += std::string(_("No supply levels reported.")) + "\n";
    } else {
        text += std::string(_("Supplies:")) + "\n";
        // A first pass measures the names as supplyLine will write them, numbered ones included,
        // so that the bars start in one column.
        size_t width = 0;
        for (size_t i = 0; i < status.supplies.size(); ++i)
            width = std::max(width, displayWidth(supplyName(status.supplies[i], i)));
        for (size_t i = 0; i < status.supplies.size(); ++i) text += supplyLine(status.supplies[i], i, width, colours);
    }
    for (const std::string &note : status.notes) text += host::format(_("Note: %1$s"), {note}) + "\n";
    return text;
}

std::string statusSummary(const host::PrinterStatus &status) {
    // With no source the first note stands in for the state, and with no notes the summary is
    // empty.
    if (status.source == host::StatusSource::none) return status.notes.empty() ? "" : status.notes.front();
    std::string text = host::stateWords(status.state);
    for (const std::string &reason : status.reasons) text += ", " + host::reasonWords(reason);
    for (size_t i = 0; i < status.supplies.size(); ++i) {
        text += (i == 0 ? "; " : ", ") + supplyName(status.supplies[i], i) + " " + levelWords(status.supplies[i]);
    }
    return text;
}

std::string statusJson(const std::string &printer, const host::PrinterStatus &status) {
    std::string supplies = "[";
    for (size_t i = 0; i < status.supplies.size(); ++i) {
        const host::Supply &supply = status.supplies[i];
        // A null name becomes JSON null below. The level is a number only when the meaning is
        // percent; otherwise it is null and the meaning alone says what is known.
        const char *meaning = host::levelMeaningName(supply.meaning);
        supplies += (i == 0 ? "" : ", ") + std::string("{\"name\": ") + json::quote(supply.name) +
                    ", \"color\": " + (supply.color ? json::quote(*supply.color) : "null") + ", \"level\": " +
                    (supply.meaning == host::LevelMeaning::percent ? std::to_string(supply.level) : "null") +
                    ", \"meaning\": " + (meaning != nullptr ? json::quote(meaning) : "null") +
                    ", \"type\": " + json::quote(supply.type) + ", \"low_level\": " + jsonNumber(supply.lowLevel) +
                    ", \"high_level\": " + jsonNumber(supply.highLevel) + "}";
    }
    supplies += "]";
    return "{\"printer\": " + json::quote(printer) +
           ", \"source\": " + json::quote(host::statusSourceName(status.source)) +
           ", \"state\": " + json::quote(host::printerStateName(status.state)) +
           ", \"accepting\": " + (status.accepting ? (*status.accepting ? "true" : "false") : "null") +
           ", \"reasons\": " + jsonList(status.reasons) + ", \"message\": " + json::quote(status.message) +
           ", \"supplies\": " + supplies + ", \"notes\": " + jsonList(status.notes) +
           ", \"read_at\": " + json::quote(isoTime(status.readAt)) + "}";
}

}  // namespace vorl::app
