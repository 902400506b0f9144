/*
 * Builds the web wizard's HTML pages and its progress JSON as strings from the values passed in.
 * Each page function puts together its main part, and document() wraps that in the head and the
 * bar. The forms carry the browser's hidden token, and pages that follow a running wizard also
 * carry its sequence number in a data-watch element. progressText and stallText word the progress
 * once, for both the page and the JSON. Text is escaped where it is put into the markup, because
 * document() inserts the main part unchanged.
 */
#include "apps/serve/pages.h"

#include <cmath>
#include <cstdio>

#include "apps/serve/html.h"
#include "apps/serve/page_language.h"
#include "apps/serve/status_html.h"
#include "hostlib/text/i18n.h"

namespace vorl::serve {

namespace {

// A printer that takes nothing for this long gets a notice.
constexpr double kStallSeconds = 5.0;

// Filled as an aggregate: a page that writes {title, false} leaves reload at false, so a new
// member belongs at the end, with a default.
struct Head {
    std::string title;
    bool refresh = false;  // without script, look again every few seconds
    bool reload = false;   // look again in a few seconds, with script too
};

// The page around main; the bar names the output and the language, except
// for a browser that has no access (bar false).
std::string document(int32_t column, const host::OutputTarget *output, const Head &head, const std::string &main) {
    // One column picks both the lang attribute and the language name in the bar; a column outside
    // the table gives English, so the reference is always usable.
    const PageLanguage &language = pageLanguage(column);
    std::string out = "<!DOCTYPE html>\n<html lang=\"" + escape(language.tag) + "\">\n<head>\n";
    out += "<meta charset=\"utf-8\">\n";
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    out += "<title>" + escape(head.title) + "</title>\n";
    out += "<link rel=\"stylesheet\" href=\"/assets/style.css\">\n";
    out += "<script src=\"/assets/progress.js\" defer></script>\n";
    out += "<script src=\"/assets/keyboard.js\" defer></script>\n";
    // Inside noscript the refresh works only where scripts are off; with scripts on, a reload here
    // would compete with the script's own updates.
    if (head.refresh) out += "<noscript><meta http-equiv=\"refresh\" content=\"2\"></noscript>\n";
    if (head.reload) out += "<meta http-equiv=\"refresh\" content=\"2\">\n";
    out += "</head>\n<body>\n<header class=\"bar\">\n";
    out += "<span class=\"brand\">vorl</span>\n";
    // A null output leaves out the output and the language together, so a browser without access
    // learns neither from the bar.
    if (output != nullptr) {
        out += "<span class=\"output\">" + escape(output->kind->bar(*output)) + "</span>\n";
        out += "<span class=\"language\">" + escape(host::format(_("Language: %1$s"), {std::string(language.name)})) +
               "</span>\n";
    }
    // The main part goes in as finished markup. Escaping it here would show the tags as text, so
    // each caller escapes its own pieces.
    out += "</header>\n<main>\n" + main + "</main>\n</body>\n</html>\n";
    return out;
}

// The form for pages shown to a browser with a session: the chrome supplies both column and
// output, so the bar is complete.
std::string document(const Chrome &chrome, const Head &head, const std::string &main) {
    return document(chrome.column, &chrome.output, head, main);
}

// Each form on these pages starts with this field, and printerSection is handed the same markup
// for its own use. A new posting form needs it too.
std::string hiddenToken(const Chrome &chrome) {
    return "<input type=\"hidden\" name=\"form\" value=\"" + escape(chrome.formToken) + "\">\n";
}

// Words a byte count, or a rate in bytes per second, in decimal units: 999 gives "999 bytes",
// 412345 gives "412 kB" and 1050000 gives "1.05 MB". It takes a double so that a computed rate
// fits as well as a count.
std::string size(double bytes) {
    char text[32];
    if (bytes < 1000) {
        // The fraction is cut off before the plural is chosen, so the number shown and its word
        // agree: a rate of 1.7 reads "1 byte".
        const auto count = static_cast<uint64_t>(bytes);
        return host::format(P_("%1$s byte", "%1$s bytes", count), {std::to_string(count)});
    }
    if (bytes < 1e6) {
        std::snprintf(text, sizeof text, "%.0f kB", bytes / 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.2f MB", bytes / 1e6);
    }
    return text;
}

// Local time of day without a date. localtime_r fills the caller's own buffer, whereas localtime
// shares one that server threads rendering at the same time could overwrite.
std::string clock(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, the bytes of a UTF-8 sequence are negative and would pass the test
        // for control characters below; the unsigned value keeps them out of it.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            // An escape is six characters, and with the terminating zero it takes seven of these
            // eight bytes.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Fixed words for the JSON, left untranslated on purpose of comparison: a script can test them
// whatever language the page is in.
const char *phaseName(Phase phase) {
    switch (phase) {
        case Phase::idle:
            return "idle";
        case Phase::page:
            return "page";
        case Phase::working:
            return "working";
    }
    // Reached only by a value outside the enumeration; the switch has no default, so a compiler
    // can warn when a new phase is not handled.
    return "idle";
}

// The progress block the script keeps up to date.
std::string progressBlock(const Snapshot &state) {
    const JobProgress &progress = state.progress;
    std::string out =
        "<section class=\"progress\" data-watch data-sequence=\"" + std::to_string(state.sequence) + "\">\n";
    // While a job is being sent, the bar has a maximum and a value. Otherwise it has neither,
    // which a browser shows as activity of unknown length.
    if (progress.sending) {
        out += "<h2>" + escape(_("Sending to the printer")) + "</h2>\n";
        out += "<progress id=\"progress-bar\" max=\"" + std::to_string(progress.total) + "\" value=\"" +
               std::to_string(progress.sent) + "\" aria-describedby=\"progress-text\"></progress>\n";
    } else {
        out += "<h2>" + escape(_("Working")) +
               "</h2>\n<progress id=\"progress-bar\" aria-describedby=\"progress-text\"></progress>\n";
    }
    // Both paragraphs are written even when their text is empty, so that their ids are there from
    // the first rendering and later text has a place to go.
    out += "<p id=\"progress-text\" aria-live=\"polite\">" + escape(progressText(progress)) + "</p>\n";
    out += "<p id=\"progress-stall\" class=\"stall\" role=\"status\">" + escape(stallText(progress)) + "</p>\n";
    out += "</section>\n";
    return out;
}

// The running wizard named for another browser: "“Head Cleaning”".
std::string quoted(const std::string &command) { return host::format(_("\u201c%1$s\u201d"), {command}); }

// The language choice of the start page: a plain form, each language in its own words.
std::string languageForm(const Chrome &chrome) {
    std::string out = "<form method=\"post\" action=\"/language\" class=\"language-choice\">\n" + hiddenToken(chrome);
    out += "<label for=\"language\">" + escape(_("Language of the wizards")) + "</label>\n";
    out += "<select id=\"language\" name=\"language\">";
    for (const PageLanguage &language : pageLanguages()) {
        // The lang attribute on each option tells a screen reader how to pronounce a name that is
        // not in the page's language. The posted value is the catalogue column, not the tag.
        out += "<option value=\"" + std::to_string(language.column) + "\" lang=\"" + escape(language.tag) + "\"" +
               (language.column == chrome.column ? " selected" : "") + ">" + escape(language.name) + "</option>";
    }
    out += "</select>\n<button type=\"submit\">" + escape(_("Switch")) + "</button>\n</form>\n";
    return out;
}

// One sample with its caption. The address is built from the slot number alone, so no file path
// reaches the browser.
std::string sample(const PageView::Image &image) {
    std::string out = "<figure>\n";
    if (image.image) {
        // Enlarged with crisp pixels to be held against a printout; the
        // image itself, at its real size, is a click away.
        const std::string source = "/image/" + std::to_string(image.image->slot);
        // The enlargement is done by the width and height attributes, not by another file: a 100
        // by 40 image is shown at 300 by 120, while its caption link says 100 × 40.
        out += "<a class=\"sample\" href=\"" + source + "\"><img src=\"" + source + "\" width=\"" +
               std::to_string(image.image->width * kSampleZoom) + "\" height=\"" +
               std::to_string(image.image->height * kSampleZoom) + "\" alt=\"" + escape(image.label) + "\"></a>\n";
        out += "<figcaption>" + escape(image.label) + "</figcaption>\n";
        out += "<a class=\"real-size\" href=\"" + source + "\">" +
               escape(host::format(_("Real size (%1$s \u00d7 %2$s pixels)"),
                                   {std::to_string(image.image->width), std::to_string(image.image->height)})) +
               "</a>\n";
    } else {
        out += "<div class=\"missing\">" + escape(_("No image")) + "</div>\n";
        out += "<figcaption>" + escape(image.label) + "</figcaption>\n";
    }
    return out + "</figure>\n";
}

}  // namespace

// Empty unless a job is being sent. With 412000 of 1050000 bytes sent at 120000 bytes per second
// it gives "412 kB of 1.05 MB (39%) at 120 kB/s" and then ", 5 s left".
std::string progressText(const JobProgress &progress) {
    if (!progress.sending) return "";
    // Rounding down keeps 100% for a job that is fully sent: 999 of 1000 bytes shows 99%. A total
    // of zero shows 0% instead of dividing by it.
    const double percent =
        progress.total > 0
            ? std::floor(100.0 * static_cast<double>(progress.sent) / static_cast<double>(progress.total))
            : 0;
    const std::string sent = size(static_cast<double>(progress.sent));
    const std::string total = size(static_cast<double>(progress.total));
    const std::string share = std::to_string(static_cast<int>(percent));
    // In the first half second the average says little, so rate and time left are omitted; the
    // test also keeps a time of zero out of the division.
    if (progress.seconds > 0.5) {
        const double rate = static_cast<double>(progress.sent) / progress.seconds;
        std::string text = host::format(_("%1$s of %2$s (%3$s%%) at %4$s/s"), {sent, total, share, size(rate)});
        // The time left at the rate so far, as the terminal shows it.
        if (progress.total > 0 && rate > 0) {
            // A sent count at or past the total counts as nothing left, so the difference is taken
            // only when it is positive.
            const double left =
                progress.sent < progress.total ? static_cast<double>(progress.total - progress.sent) / rate : 0.0;
            // Adding 0.5 before the cast rounds to the nearest second: 638000 bytes at 120000 per
            // second is 5.32 s and shows as 5, while 5.6 would show as 6.
            text += host::format(_(", %1$s s left"), {std::to_string(static_cast<long>(left + 0.5))});
        }
        return text;
    }
    return host::format(_("%1$s of %2$s (%3$s%%)"), {sent, total, share});
}

// The notice starts at exactly kStallSeconds and cuts the idle time to whole seconds, so 7.9 reads
// as 7. It needs a job being sent: idle time outside one says nothing about the printer.
std::string stallText(const JobProgress &progress) {
    if (!progress.sending || progress.idleSeconds < kStallSeconds) return "";
    return host::format(_("The printer has taken no data for %1$s s; still waiting."),
                        {std::to_string(static_cast<int>(progress.idleSeconds))});
}

// Puts the page together from top to bottom: the last result, the heading, where jobs go, the
// printer's status, then the forms. A missing optional value leaves out its section.
std::string startPage(const Chrome &chrome, const std::vector<CommandEntry> &commands,
                      const std::optional<EndReport> &last, bool stopping,
                      const std::optional<host::PrinterStatus> &status, const std::optional<PrinterChoice> &printers) {
    std::string main;
    if (last) {
        main += std::string("<section class=\"result") + (last->failed ? " failed" : "") + "\" role=\"status\">\n";
        main += "<h2>" + escape(host::format(_("%1$s: %2$s"), {last->command, last->headline})) + "</h2>\n";
        if (!last->detail.empty()) main += "<p>" + escapeLines(last->detail) + "</p>\n";
        if (!last->summary.empty()) {
            main += "<details><summary>" + escape(_("What the printer got")) + "</summary><pre>" +
                    escape(last->summary) + "</pre></details>\n";
        }
        main += "</section>\n";
    }
    main += "<h1>" + escape(_("Printer maintenance")) + "</h1>\n";
    main += "<p class=\"where\">" + escape(chrome.output.kind->whereJobsGo(chrome.output)) + "</p>\n";
    if (status) main += statusSection(*status);
    const std::string title = _("Printer maintenance");
    // Returning here keeps every form off the page, so a stopping server offers no start button,
    // printer choice or language switch; the last result and the status are already in.
    if (stopping) {
        main += "<p class=\"notice\">" + escape(_("The server is stopping; no wizard can be started.")) + "</p>\n";
        return document(chrome, {title, false}, main);
    }
    if (status) main += statusNotice(*status);
    main += "<form method=\"post\" action=\"/start\" class=\"commands\">\n" + hiddenToken(chrome);
    main += "<ul>\n";
    // All commands share one form. A browser submits only the button that was clicked, so its id
    // alone arrives as "command".
    for (const CommandEntry &command : commands) {
        main += "<li><button type=\"submit\" name=\"command\" value=\"" + std::to_string(command.id) + "\">" +
                escape(command.name) + "</button></li>\n";
    }
    main += "</ul>\n</form>\n";
    if (printers) main += printerSection(*printers, hiddenToken(chrome));
    main += languageForm(chrome);
    // The page reloads only while the printer search is under way; once looking is false, the next
    // rendering has no refresh and stays put.
    return document(chrome, {title, false, printers && printers->found.looking}, main);
}

// Renders the copied page as one form whose field names are the ones readAnswer expects: "button",
// "radio" and "picker1" onwards. Names and values here must change together with that function.
std::string wizardPage(const Chrome &chrome, const PageView &view, uint64_t sequence) {
    std::string main = "<h1>" + escape(view.commandName) + "</h1>\n";
    main += "<form method=\"post\" action=\"/answer\" class=\"wizard\">\n" + hiddenToken(chrome);
    // Sent back with the answer, so that a click can be matched to the page it was made on and not
    // to a later one.
    main += "<input type=\"hidden\" name=\"page\" value=\"" + std::to_string(sequence) + "\">\n";
    const auto buttonCount = static_cast<int32_t>(view.buttons.size());
    // A default index out of range or on a blocked button counts as no default. The hidden button,
    // the Enter hint and the highlighting all depend on this one flag, and the vector accesses at
    // view.button rely on its range check.
    const bool hasDefault = view.button >= 0 && view.button < buttonCount && !view.isBlocked(view.button);
    if (hasDefault) {
        // Enter in the form submits the first submit button: a copy of the
        // page's default, out of sight and out of the tab order (the script
        // keeps Enter on a radio button from submitting).
        main += "<button type=\"submit\" name=\"button\" value=\"" + std::to_string(view.button) +
                "\" class=\"implicit\" tabindex=\"-1\" aria-hidden=\"true\">" +
                escape(view.buttons[static_cast<size_t>(view.button)]) + "</button>\n";
    }
    // The samples first: the message speaks of "the sample above".
    if (!view.images.empty()) {
        main += "<div class=\"samples\">\n";
        for (const PageView::Image &image : view.images) main += sample(image);
        main += "</div>\n";
    }
    main += "<p class=\"message\">" + escapeLines(view.message) + "</p>\n";
    if (!view.radios.empty()) {
        main += "<fieldset class=\"radios\">\n<legend class=\"hidden\">" + escape(_("Choose one")) + "</legend>\n";
        for (size_t i = 0; i < view.radios.size(); ++i) {
            // The id counts from 1 but the posted value is the index from 0: the first choice is
            // "radio1" with value 0, and it is the value that is compared with view.radio.
            const std::string id = "radio" + std::to_string(i + 1);
            main += "<div class=\"radio\"><input type=\"radio\" name=\"radio\" id=\"" + id + "\" value=\"" +
                    std::to_string(i) + "\"" + (static_cast<int32_t>(i) == view.radio ? " checked" : "") +
                    "><label for=\"" + id + "\">" + escape(view.radios[i]) + "</label></div>\n";
        }
        main += "</fieldset>\n";
    }
    if (!view.pickers.empty()) {
        main += "<div class=\"pickers\">\n";
        for (size_t i = 0; i < view.pickers.size(); ++i) {
            const PageView::Picker &picker = view.pickers[i];
            // The same string serves as id for the label and as name of the posted field, so it
            // must count from 1 as the form reader does.
            const std::string id = "picker" + std::to_string(i + 1);
            main += "<div class=\"picker\"><label for=\"" + id + "\">" + escape(picker.label) +
                    "</label><select id=\"" + id + "\" name=\"" + id + "\">";
            // Picker values start at 1 and include count: a count of 7 with value 4 offers 1 to 7
            // with 4 selected.
            for (int32_t value = 1; value <= picker.count; ++value) {
                main += "<option value=\"" + std::to_string(value) + "\"" + (value == picker.value ? " selected" : "") +
                        ">" + std::to_string(value) + "</option>";
            }
            main += "</select></div>\n";
        }
        main += "</div>\n";
    }
    if (!view.notice.empty()) {
        // The id is what blocked buttons point to with aria-describedby, so a screen reader can
        // give the reason along with the disabled button.
        main += "<p class=\"notice warning\" id=\"notice\" role=\"note\">" + escapeLines(view.notice) + "</p>\n";
    }
    main += "<div class=\"buttons\">\n";
    if (hasDefault) {
        main += "<p class=\"enter-hint\" id=\"enter-hint\">" +
                escape(host::format(_("Enter: %1$s"), {view.buttons[static_cast<size_t>(view.button)]})) + "</p>\n";
    }
    // The visible row holds each button in the plug-in's order, the default among them, since its
    // earlier copy is hidden. The position is the posted value.
    for (int32_t i = 0; i < buttonCount; ++i) {
        const bool isDefault = hasDefault && i == view.button;
        const bool blocked = view.isBlocked(i);
        // A browser does not submit a disabled button, but that holds only in the browser;
        // readAnswer turns down a blocked button as well.
        main += "<button type=\"submit\" name=\"button\" value=\"" + std::to_string(i) + "\"" +
                (isDefault ? " class=\"default\" autofocus aria-keyshortcuts=\"Enter\"" : "") +
                (blocked ? " disabled aria-describedby=\"notice\"" : "") + ">" +
                escape(view.buttons[static_cast<size_t>(i)]) + "</button>\n";
    }
    main += "</div>\n</form>\n";
    // The step tells the pages of one command apart in the browser's tabs and history, as in "Head
    // Cleaning – 2".
    return document(chrome, {view.commandName + " \u2013 " + std::to_string(view.step), false}, main);
}

// Shown to the wizard's owner between two pages. An empty command name means that the first page
// has not come yet, which changes the heading and adds a line about the output.
std::string workingPage(const Chrome &chrome, const Snapshot &state) {
    // Before the wizard's first page the output is opened and locked, and a
    // printer asked for its status: said, rather than a page without a heading.
    const std::string heading = state.command.empty() ? std::string(_("Starting the wizard")) : state.command;
    std::string main = "<h1>" + escape(heading) + "</h1>\n";
    if (state.command.empty()) {
        main += "<p>" +
                escape(host::format(_("Getting %1$s ready for the wizard\u2026"),
                                    {chrome.output.kind->describe(chrome.output)})) +
                "</p>\n";
    }
    main += progressBlock(state);
    // Once a stop is asked for, the notice replaces the button, so it cannot be asked for twice.
    // Before that, the button appears only while a job is being sent.
    if (state.stopAfterJob) {
        main += "<p class=\"notice\">" + escape(_("The wizard stops after this job; nothing more will be sent.")) +
                "</p>\n";
    } else if (state.progress.sending) {
        main += "<form method=\"post\" action=\"/stop\">\n" + hiddenToken(chrome) + "<button type=\"submit\">" +
                escape(_("Stop after this job")) + "</button>\n</form>\n";
    }
    return document(chrome, {heading, true}, main);
}

// Picks one of three explanations, with the takeover first because it concerns this browser's own
// wizard; then a wizard that has no name yet, then a named one with its start time.
std::string busyPage(const Chrome &chrome, const Snapshot &state, std::optional<std::time_t> takenOverAt) {
    const std::string heading = takenOverAt ? _("Your wizard was taken over") : _("The printer is busy");
    std::string main = "<h1>" + escape(heading) + "</h1>\n<p>";
    if (takenOverAt) {
        main += escape(host::format(_("Another browser took over %1$s at %2$s and answers its pages now; this "
                                      "browser can no longer click in it. This page shows the start page again "
                                      "when it ends."),
                                    {quoted(state.command), clock(*takenOverAt)}));
    } else if (state.command.empty()) {
        main += escape(host::format(_("A wizard has been running since %1$s, started from another browser. This "
                                      "page shows the start page again when it ends."),
                                    {clock(state.since)}));
    } else {
        main += escape(host::format(_("%1$s has been running since %2$s, started from another browser. This page "
                                      "shows the start page again when it ends."),
                                    {quoted(state.command), clock(state.since)}));
    }
    main += "</p>\n";
    // Only a wizard waiting for an answer can change hands. In the other phases a click is still
    // being carried out, so the page explains this instead of giving the link.
    if (state.phase == Phase::page) {
        // Left waiting at a page (its browser may be gone): a person here may take it over.
        main +=
            "<p class=\"take-over\"><a href=\"/take-over\">" + escape(_("Take over this wizard\u2026")) + "</a></p>\n";
    } else {
        main += "<p class=\"notice\">" +
                escape(_("While it works on a click (a job may be under way), it cannot be taken over.")) + "</p>\n";
    }
    // Nothing to see: the empty element only gives the script the sequence this page was made for,
    // as the progress block does on the owner's page.
    main += "<div data-watch data-sequence=\"" + std::to_string(state.sequence) + "\"></div>\n";
    return document(chrome, {heading, true}, main);
}

// Asks before anything changes: the link from the busy page only leads here, and the takeover
// itself is a separate post. It shows both the start time and the time since which the page has
// waited.
std::string takeOverPage(const Chrome &chrome, const Snapshot &state) {
    const std::string heading = _("Take over the wizard?");
    std::string main = "<h1>" + escape(heading) + "</h1>\n<p>";
    main += escape(host::format(_("%1$s was started by another browser at %2$s and has been waiting at its page "
                                  "since %3$s."),
                                {quoted(state.command), clock(state.since), clock(state.pageSince)}));
    main += "</p>\n<p>" +
            escape(_("If you take it over, you answer its page here and the other browser can no longer answer "
                     "it. Taking over sends nothing to the printer.")) +
            "</p>\n";
    main += "<form method=\"post\" action=\"/take-over\" class=\"take-over\">\n" + hiddenToken(chrome);
    // Names the page the person was shown, so a confirmation that comes after the wizard has moved
    // on can be told from a current one.
    main += "<input type=\"hidden\" name=\"page\" value=\"" + std::to_string(state.sequence) + "\">\n";
    // Back is a plain link to the start page, not a button, so it submits nothing from this form.
    main += "<div class=\"buttons\">\n<a class=\"back\" href=\"/\">" + escape(_("Back")) + "</a>\n";
    main += "<button type=\"submit\" class=\"default\">" + escape(_("Take over")) + "</button>\n</div>\n</form>\n";
    // The wizard moves on: this page shows what there is instead.
    main += "<div data-watch data-sequence=\"" + std::to_string(state.sequence) + "\"></div>\n";
    // No timed refresh here, so without script the question stays on the screen while the person
    // decides.
    return document(chrome, {heading, false}, main);
}

// Takes only a column, not a Chrome, so there is no form token or output that could end up on the
// page.
std::string accessPage(int32_t column) {
    const std::string heading = _("This address has no access");
    std::string main = "<h1>" + escape(heading) + "</h1>\n";
    main += "<p>" +
            escape(_("Open the address that vorl serve printed when it started: it ends in ?token= and a long "
                     "number.")) +
            "</p>\n";
    main += "<p>" +
            escape(_("Each start of vorl serve makes a new address: after a restart, the old address and the pages "
                     "opened with it no longer work.")) +
            "</p>\n";
    return document(column, nullptr, {heading, false}, main);
}

// The counts go out as plain numbers and the two texts already worded and translated, so the
// script needs no wording of its own. With nothing being sent, both texts are empty strings.
std::string progressJson(const Snapshot &state) {
    std::string out = "{\"sequence\":" + std::to_string(state.sequence);
    out += ",\"phase\":\"" + std::string(phaseName(state.phase)) + "\"";
    out += ",\"sending\":" + std::string(state.progress.sending ? "true" : "false");
    out += ",\"sent\":" + std::to_string(state.progress.sent);
    out += ",\"total\":" + std::to_string(state.progress.total);
    out += ",\"text\":" + jsonString(progressText(state.progress));
    out += ",\"stalled\":" + jsonString(stallText(state.progress));
    return out + "}";
}

}  // namespace vorl::serve
