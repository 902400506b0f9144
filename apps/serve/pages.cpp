#include "apps/serve/pages.h"

#include <cmath>
#include <cstdio>

#include "apps/serve/html.h"

namespace vorl::serve {

namespace {

// A printer that takes nothing for this long gets a notice.
constexpr double kStallSeconds = 5.0;

struct Head {
    std::string title;
    bool refresh = false;  // without script, look again every few seconds
};

std::string document(const Chrome &chrome, const Head &head, const std::string &main) {
    std::string out = "<!DOCTYPE html>\n<html lang=\"" + escape(chrome.languageCode) + "\">\n<head>\n";
    out += "<meta charset=\"utf-8\">\n";
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    out += "<title>" + escape(head.title) + "</title>\n";
    out += "<link rel=\"stylesheet\" href=\"/assets/style.css\">\n";
    out += "<script src=\"/assets/progress.js\" defer></script>\n";
    if (head.refresh) out += "<noscript><meta http-equiv=\"refresh\" content=\"2\"></noscript>\n";
    out += "</head>\n<body>\n<header class=\"bar\" lang=\"en\">\n";
    out += "<span class=\"brand\">vorl</span>\n";
    out += "<span class=\"output\">Output: " + escape(chrome.outputShort) + "</span>\n";
    out += "<span class=\"language\">Language: " + escape(chrome.languageName) + "</span>\n";
    out += "</header>\n<main>\n" + main + "</main>\n</body>\n</html>\n";
    return out;
}

std::string hiddenToken(const Chrome &chrome) {
    return "<input type=\"hidden\" name=\"form\" value=\"" + escape(chrome.formToken) + "\">\n";
}

std::string size(double bytes) {
    char text[32];
    if (bytes < 1000) {
        std::snprintf(text, sizeof text, "%.0f bytes", bytes);
    } else if (bytes < 1e6) {
        std::snprintf(text, sizeof text, "%.0f kB", bytes / 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.2f MB", bytes / 1e6);
    }
    return text;
}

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
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

const char *phaseName(Phase phase) {
    switch (phase) {
        case Phase::idle:
            return "idle";
        case Phase::page:
            return "page";
        case Phase::working:
            return "working";
    }
    return "idle";
}

// The progress block the script keeps up to date.
std::string progressBlock(const Snapshot &state) {
    const JobProgress &progress = state.progress;
    std::string out = "<section class=\"progress\" data-watch data-sequence=\"" + std::to_string(state.sequence) +
                      "\" lang=\"en\">\n";
    if (progress.sending) {
        out += "<h2>Sending to the printer</h2>\n";
        out += "<progress id=\"progress-bar\" max=\"" + std::to_string(progress.total) + "\" value=\"" +
               std::to_string(progress.sent) + "\" aria-describedby=\"progress-text\"></progress>\n";
    } else {
        out += "<h2>Working</h2>\n<progress id=\"progress-bar\" aria-describedby=\"progress-text\"></progress>\n";
    }
    out += "<p id=\"progress-text\" aria-live=\"polite\">" + escape(progressText(progress)) + "</p>\n";
    out += "<p id=\"progress-stall\" class=\"stall\" role=\"status\">" + escape(stallText(progress)) + "</p>\n";
    out += "</section>\n";
    return out;
}

}  // namespace

std::string progressText(const JobProgress &progress) {
    if (!progress.sending) return "";
    std::string text = size(static_cast<double>(progress.sent)) + " of " + size(static_cast<double>(progress.total));
    const double percent =
        progress.total > 0
            ? std::floor(100.0 * static_cast<double>(progress.sent) / static_cast<double>(progress.total))
            : 0;
    text += " (" + std::to_string(static_cast<int>(percent)) + "%)";
    if (progress.seconds > 0.5) text += " at " + size(static_cast<double>(progress.sent) / progress.seconds) + "/s";
    return text;
}

std::string stallText(const JobProgress &progress) {
    if (!progress.sending || progress.idleSeconds < kStallSeconds) return "";
    return "The printer has taken no data for " + std::to_string(static_cast<int>(progress.idleSeconds)) +
           " s; still waiting.";
}

std::string startPage(const Chrome &chrome, const std::vector<CommandEntry> &commands,
                      const std::optional<EndReport> &last, bool stopping) {
    std::string main;
    if (last) {
        main += std::string("<section class=\"result") + (last->failed ? " failed" : "") + "\" role=\"status\">\n";
        main += "<h2>" + escape(last->command) + ": <span lang=\"en\">" + escape(last->headline) + "</span></h2>\n";
        if (!last->detail.empty()) main += "<p lang=\"en\">" + escapeLines(last->detail) + "</p>\n";
        if (!last->summary.empty()) {
            main += "<details lang=\"en\"><summary>What the printer got</summary><pre>" + escape(last->summary) +
                    "</pre></details>\n";
        }
        main += "</section>\n";
    }
    main += "<h1 lang=\"en\">Printer maintenance</h1>\n";
    main += "<p class=\"where\" lang=\"en\">The jobs go to " + escape(chrome.output) + "</p>\n";
    if (stopping) {
        main += "<p class=\"notice\" lang=\"en\">The server is stopping; no wizard can be started.</p>\n";
        return document(chrome, {"vorl", false}, main);
    }
    main += "<form method=\"post\" action=\"/start\" class=\"commands\">\n" + hiddenToken(chrome);
    main += "<ul>\n";
    for (const CommandEntry &command : commands) {
        main += "<li><button type=\"submit\" name=\"command\" value=\"" + std::to_string(command.id) + "\">" +
                escape(command.name) + "</button></li>\n";
    }
    main += "</ul>\n</form>\n";
    return document(chrome, {"vorl", false}, main);
}

std::string wizardPage(const Chrome &chrome, const PageView &view, uint64_t sequence) {
    std::string main = "<h1>" + escape(view.commandName) + "</h1>\n";
    main += "<form method=\"post\" action=\"/answer\" class=\"wizard\">\n" + hiddenToken(chrome);
    main += "<input type=\"hidden\" name=\"page\" value=\"" + std::to_string(sequence) + "\">\n";
    const auto buttonCount = static_cast<int32_t>(view.buttons.size());
    const bool hasDefault = view.button >= 0 && view.button < buttonCount && !view.isBlocked(view.button);
    if (hasDefault) {
        // Enter in the form submits the first submit button: a copy of the
        // page's default, out of sight and out of the tab order.
        main += "<button type=\"submit\" name=\"button\" value=\"" + std::to_string(view.button) +
                "\" class=\"implicit\" tabindex=\"-1\" aria-hidden=\"true\">" +
                escape(view.buttons[static_cast<size_t>(view.button)]) + "</button>\n";
    }
    // The samples first: the message speaks of "the sample above".
    if (!view.images.empty()) {
        main += "<div class=\"samples\">\n";
        for (const PageView::Image &image : view.images) {
            main += "<figure>\n";
            if (image.image) {
                main += "<img src=\"/image/" + std::to_string(image.image->slot) + "\" width=\"" +
                        std::to_string(image.image->width) + "\" height=\"" + std::to_string(image.image->height) +
                        "\" alt=\"" + escape(image.label) + "\">\n";
            } else {
                main += "<div class=\"missing\" lang=\"en\">No image</div>\n";
            }
            main += "<figcaption>" + escape(image.label) + "</figcaption>\n</figure>\n";
        }
        main += "</div>\n";
    }
    main += "<p class=\"message\">" + escapeLines(view.message) + "</p>\n";
    if (!view.radios.empty()) {
        main += "<fieldset class=\"radios\">\n<legend class=\"hidden\" lang=\"en\">Choose one</legend>\n";
        for (size_t i = 0; i < view.radios.size(); ++i) {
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
            const std::string id = "picker" + std::to_string(i + 1);
            main += "<div class=\"picker\"><label for=\"" + id + "\">" + escape(picker.label) +
                    "</label><select id=\"" + id + "\" name=\"" + id + "\">";
            for (int32_t value = 1; value <= picker.count; ++value) {
                main += "<option value=\"" + std::to_string(value) + "\"" + (value == picker.value ? " selected" : "") +
                        ">" + std::to_string(value) + "</option>";
            }
            main += "</select></div>\n";
        }
        main += "</div>\n";
    }
    if (!view.notice.empty()) {
        main += "<p class=\"notice warning\" id=\"notice\" role=\"note\" lang=\"en\">" + escapeLines(view.notice) +
                "</p>\n";
    }
    main += "<div class=\"buttons\">\n";
    for (int32_t i = 0; i < buttonCount; ++i) {
        const bool isDefault = hasDefault && i == view.button;
        const bool blocked = view.isBlocked(i);
        main += "<button type=\"submit\" name=\"button\" value=\"" + std::to_string(i) + "\"" +
                (isDefault ? " class=\"default\" autofocus" : "") +
                (blocked ? " disabled aria-describedby=\"notice\"" : "") + ">" +
                escape(view.buttons[static_cast<size_t>(i)]) + "</button>\n";
    }
    main += "</div>\n</form>\n";
    return document(chrome, {view.commandName + " \u2013 " + std::to_string(view.step), false}, main);
}

std::string workingPage(const Chrome &chrome, const Snapshot &state) {
    std::string main = "<h1>" + escape(state.command) + "</h1>\n" + progressBlock(state);
    if (state.stopAfterJob) {
        main += "<p class=\"notice\" lang=\"en\">The wizard stops after this job; nothing more will be sent.</p>\n";
    } else if (state.progress.sending) {
        main += "<form method=\"post\" action=\"/stop\" lang=\"en\">\n" + hiddenToken(chrome) +
                "<button type=\"submit\">Stop after this job</button>\n</form>\n";
    }
    return document(chrome, {state.command.empty() ? "vorl" : state.command, true}, main);
}

std::string busyPage(const Chrome &chrome, const Snapshot &state) {
    std::string main = "<h1 lang=\"en\">The printer is busy</h1>\n";
    main += "<p lang=\"en\">" +
            (state.command.empty() ? std::string("A wizard") : "\u201c" + escape(state.command) + "\u201d") +
            " has been running since " + clock(state.since) +
            ", started from another browser. This page shows the start page again when it ends.</p>\n";
    main += "<div data-watch data-sequence=\"" + std::to_string(state.sequence) + "\"></div>\n";
    return document(chrome, {"vorl: busy", true}, main);
}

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
