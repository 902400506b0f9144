/*
 * Turns a PrinterStatus into two pieces of HTML: a block that describes the printer and a warning
 * list of what to deal with first. worthActingOn() splits the reasons between them, so a reason
 * goes to one or the other. Names and reason words are gathered unescaped and go through escape()
 * once, as they are written into markup.
 */
#include "apps/serve/status_html.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "apps/serve/html.h"
#include "hostlib/status/status_words.h"
#include "hostlib/text/i18n.h"
#include "hostlib/text/visible_text.h"

namespace vorl::serve {

namespace {

// The reasons that stop a job or waste it, by their keyword without suffix.
// (A stopped queue's "paused" is said by its state.)
constexpr std::string_view kActOn[] = {
    "media-empty", "media-needed",        "media-jam",   "door-open",
    "cover-open",  "marker-supply-empty", "toner-empty", "offline",
};

// The suffix test comes before the lookup's result counts: "door-open-report" gives false although
// door-open is in kActOn. A keyword whose base is not listed gives false too.
bool worthActingOn(std::string_view keyword) {
    host::ReasonSeverity severity = host::ReasonSeverity::report;
    const std::string_view base = host::reasonBase(keyword, &severity);
    // Without a suffix a reason counts as an error; "-report" is only said.
    if (keyword.ends_with("-report")) return false;
    return std::ranges::find(kActOn, base) != std::end(kActOn);
}

std::string visible(const std::string &text) { return escape(host::visibleText(text)); }

// The result is not escaped yet: both callers do that when they write it, and a second pass would
// show an ampersand as its entity. The index counts from 0, so a nameless first supply is "supply
// 1".
std::string supplyName(const host::Supply &supply, size_t index) {
    return supply.name.empty() ? host::format(_("supply %1$s"), {std::to_string(index + 1)})
                               : host::visibleText(supply.name);
}

std::string supplyItem(const host::Supply &supply, size_t index) {
    const std::string name = supplyName(supply, index);
    std::string out = "<li class=\"supply\"><span class=\"supply-name\">" + escape(name) + "</span>";
    if (supply.meaning != host::LevelMeaning::percent) {
        // A level kept as a meaning has no bar: its words take the bar's place.
        return out + "<span class=\"supply-level meaning\">" + escape(host::meaningWords(supply.meaning)) +
               "</span></li>\n";
    }
    // The drawing is 100 units wide, so a level is its own width: 40 gives a bar of 40 units. It
    // is hidden from screen readers because the percentage follows as text.
    out += "<svg class=\"supply-bar\" viewBox=\"0 0 100 10\" preserveAspectRatio=\"none\" aria-hidden=\"true\">";
    out += "<rect class=\"supply-track\" width=\"100\" height=\"10\"/>";
    if (supply.level > 0) {
        // Only the bar is clamped: a level of 130 fills the track while the text still says 130%.
        out += "<rect class=\"supply-fill" + std::string(supply.color ? "" : " uncoloured") + "\" width=\"" +
               std::to_string(std::clamp(supply.level, 0, 100)) + "\" height=\"10\"" +
               (supply.color ? " fill=\"" + escape(*supply.color) + "\"" : std::string()) + "/>";
    }
    out += "</svg><span class=\"supply-level\">" + std::to_string(supply.level) + "%</span></li>\n";
    return out;
}

}  // namespace

std::string statusSection(const host::PrinterStatus &status) {
    if (status.source == host::StatusSource::none) {
        std::string out = "<p class=\"printer-status quiet\">";
        for (size_t i = 0; i < status.notes.size(); ++i) out += (i == 0 ? "" : " ") + visible(status.notes[i]);
        return out + "</p>\n";
    }
    // aria-labelledby points at the id of the heading below, so the two must change together, and
    // a page can hold this block only once.
    std::string out = "<section class=\"printer-status\" aria-labelledby=\"printer-state\">\n";
    out += "<h2 id=\"printer-state\">" + escape(host::format(_("Printer: %1$s"), {host::stateWords(status.state)})) +
           "</h2>\n";
    // The reasons worth acting on are in the notice above the buttons, once.
    std::string reasons;
    // Collected first, so that no empty list is written when the notice has taken every reason.
    for (const std::string &reason : status.reasons) {
        if (!worthActingOn(reason)) reasons += "<li>" + escape(host::reasonWords(reason)) + "</li>\n";
    }
    if (!reasons.empty()) out += "<ul class=\"reasons\">\n" + reasons + "</ul>\n";
    if (!status.message.empty()) out += "<p class=\"status-message\">" + visible(status.message) + "</p>\n";
    if (!status.supplies.empty()) {
        out += "<ul class=\"supplies\">\n";
        for (size_t i = 0; i < status.supplies.size(); ++i) out += supplyItem(status.supplies[i], i);
        out += "</ul>\n";
    }
    for (const std::string &note : status.notes) out += "<p class=\"status-note\">" + visible(note) + "</p>\n";
    return out + "</section>\n";
}

std::string statusNotice(const host::PrinterStatus &status) {
    std::vector<std::string> items;
    if (status.state == host::PrinterState::stopped) items.push_back(_("the queue is stopped: jobs wait in it"));
    if (status.accepting == false) items.push_back(_("the queue takes no jobs"));
    for (const std::string &reason : status.reasons) {
        if (worthActingOn(reason)) items.push_back(host::reasonWords(reason));
    }
    // A supply at 0 % is empty, whether or not a reason says so.
    for (size_t i = 0; i < status.supplies.size(); ++i) {
        // A 0 counts as empty only when the level is a percentage. supplyName() gets the same
        // index as in the block, so a nameless supply has the same number in both.
        const host::Supply &supply = status.supplies[i];
        if (supply.meaning == host::LevelMeaning::percent && supply.level == 0) {
            items.push_back(host::format(_("%1$s is empty"), {supplyName(supply, i)}));
        }
    }
    if (items.empty()) return "";
    std::string out = "<div class=\"notice warning printer-notice\" role=\"alert\">\n<p>" +
                      escape(_("Check the printer before you start a wizard:")) + "</p>\n<ul>\n";
    for (const std::string &item : items) out += "<li>" + escape(item) + "</li>\n";
    return out + "</ul>\n</div>\n";
}

}  // namespace vorl::serve
