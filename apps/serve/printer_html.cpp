/*
 * Turns a PrinterChoice into one HTML string with two forms: one to choose an output, one to
 * search again. Each entry's submit button shares the name output and carries its own value, so
 * the button clicked is the whole answer. socketTarget decides whether a found printer gets a
 * button, and sameOutput which entries are marked as in use and lose theirs. item and detail
 * insert finished HTML, so text is escaped before it reaches them. No state is kept between calls.
 */
#include "apps/serve/printer_html.h"

#include <ctime>

#include "apps/serve/html.h"
#include "hostlib/text/i18n.h"
#include "hostlib/text/visible_text.h"

namespace vorl::serve {

namespace {

// Escaping comes last, so whatever visibleText returns ends up as HTML text and not as markup.
std::string visible(const std::string &text) { return escape(host::visibleText(text)); }

// Local time of day. localtime_r fills the caller's own struct, so server threads do not share a
// result buffer; "14:05:09" needs 9 of the 16 chars, null included.
std::string clockOf(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

std::string inUse() { return " <strong class=\"in-use\">" + escape(_("in use")) + "</strong>"; }

std::string useButton(const std::string &value, const std::string &label) {
    return "<button type=\"submit\" name=\"output\" value=\"" + escape(value) + "\">" + escape(label) + "</button>";
}

// One entry: its words on the left, its button (if it can be used and is
// not in use) on the right.
std::string item(const std::string &classes, bool current, const std::string &text, const std::string &button) {
    // All four pieces go in as they are. An empty button simply leaves the right side out.
    return "<li class=\"" + classes + "\"" + (current ? " aria-current=\"true\"" : "") +
           ">\n<div class=\"printer-text\">\n" + text + "</div>\n" + button + "</li>\n";
}

std::string detail(const char *name, const std::string &html) {
    return "<span class=\"" + std::string(name) + "\">" + html + "</span>\n";
}

std::string foundItem(const host::NetworkPrinter &printer, const PrinterChoice &choice) {
    const std::optional<host::OutputTarget> target = socketTarget(printer.socketValue);
    const bool current = target && sameOutput(*target, choice.current);
    std::string text = "<span class=\"printer-name\">" + visible(printer.name) + "</span>" +
                       (current ? inUse() : std::string()) + "\n";
    if (!printer.makeAndModel.empty()) text += detail("printer-model", visible(printer.makeAndModel));
    if (!printer.note.empty()) text += detail("printer-note", visible(printer.note));
    // Where it is: the raw port's address (two printers may share a host), and the host's name.
    std::string address = target ? printer.socketValue.substr(sizeof "socket://" - 1) : printer.address;
    // Still plain text here; the joined string is escaped once, in the next step.
    if (!printer.host.empty()) address += " (" + printer.host + ")";
    text += detail("printer-address", visible(address));
    if (!target) text += detail("printer-why", escape(_("no raw port: it cannot be used from here")));
    const std::string button = target && !current ? useButton(printer.socketValue, _("Use this printer")) + "\n" : "";
    return item(target ? "printer" : "printer unusable", current, text, button);
}

}  // namespace

bool sameOutput(const host::OutputTarget &a, const host::OutputTarget &b) {
    // Other members of the targets do not count, so the same output given in two ways still
    // matches.
    return a.kind == b.kind && a.path == b.path;
}

std::optional<host::OutputTarget> socketTarget(const std::string &value) {
    // The prefix is tested before parsing, so a value of another form, such as a plain path, is
    // refused whatever the parser would make of it. No error object is passed: the caller learns
    // only that there is no target.
    if (!value.starts_with("socket://")) return std::nullopt;
    std::optional<host::OutputTarget> target = host::parseOutputValue(value, host::OutputSource::commandLine, nullptr);
    if (!target || target->kind->name() != "socket") return std::nullopt;
    return target;
}

std::string printerSection(const PrinterChoice &choice, const std::string &hiddenToken) {
    std::string out = "<section class=\"printers\" aria-labelledby=\"printers-heading\">\n";
    out += "<h2 id=\"printers-heading\">" + escape(_("Printer")) + "</h2>\n";
    // The translated sentence is filled in first and escaped as a whole, so neither the wording
    // nor the target's description can add markup.
    out += "<p>" +
           escape(host::format(_("The next wizard uses %1$s."),
                               {host::visibleText(host::describeTarget(choice.current))})) +
           "</p>\n";
    if (!choice.refusal.empty()) {
        out += "<p class=\"notice warning\" role=\"alert\">" + escape(choice.refusal) + "</p>\n";
    }
    // hiddenToken is inserted unescaped and must already be HTML. Both forms need it, since each
    // is posted separately.
    out += "<form method=\"post\" action=\"/printer\">\n" + hiddenToken + "<ul class=\"printer-list\">\n";
    // The output given at start, always first.
    const bool startInUse = sameOutput(choice.start, choice.current);
    // Stays empty when the start output is in use, and the entry then has no button.
    std::string button;
    if (!startInUse) {
        const bool printer = host::plannedRole(choice.start) == host::OutputRole::printer;
        button = useButton(kStartOutput, printer ? _("Use this printer") : _("Use this output")) + "\n";
    }
    out += item("printer start", startInUse,
                "<span class=\"printer-name\">" + escape(_("Given at start")) + "</span>" +
                    (startInUse ? inUse() : std::string()) + "\n" +
                    detail("printer-address", visible(host::describeTarget(choice.start))),
                button);
    for (const host::NetworkPrinter &printer : choice.found.printers) out += foundItem(printer, choice);
    out += "</ul>\n</form>\n";

    out += "<form method=\"post\" action=\"/look-again\" class=\"look-again\">\n" + hiddenToken;
    // At most one state line is written: a running search hides the note, and a note hides the
    // time of the last search. Before a first search none of the three may apply, and the form
    // holds just its button.
    if (choice.found.looking) {
        out += "<p class=\"printers-state\" role=\"status\">" + escape(_("Looking for printers on the network\u2026")) +
               "</p>\n";
    } else if (!choice.found.note.empty()) {
        out += "<p class=\"printers-state\">" +
               escape(host::format(_("Note: %1$s"), {host::visibleText(choice.found.note)})) + "</p>\n";
    } else if (choice.found.readAt) {
        const std::string at = clockOf(*choice.found.readAt);
        out += "<p class=\"printers-state\">" +
               escape(choice.found.printers.empty()
                          ? host::format(_("No printer was found on the network at %1$s."), {at})
                          : host::format(_("Looked for printers on the network at %1$s."), {at})) +
               "</p>\n";
    }
    // No button while a search runs, so the page does not offer to ask for a second one.
    if (!choice.found.looking) out += "<button type=\"submit\">" + escape(_("Look again")) + "</button>\n";
    return out + "</form>\n</section>\n";
}

}  // namespace vorl::serve
