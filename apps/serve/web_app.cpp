#include "apps/serve/web_app.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "apps/serve/assets.h"
#include "apps/serve/page_language.h"
#include "apps/serve/printer_html.h"
#include "apps/serve/session_ended_page.h"
#include "apps/serve/tokens.h"
#include "hostlib/text/i18n.h"

namespace vorl::serve {

namespace {

// A whole regular file of at most limit bytes; nullopt for anything else.
std::optional<std::string> readRegularFile(const std::string &path, size_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::string> out;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) <= limit) {
        // Read within the size the file had when it was opened.
        std::string bytes(static_cast<size_t>(info.st_size), '\0');
        size_t filled = 0;
        while (filled < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
            if (got <= 0) break;
            filled += static_cast<size_t>(got);
        }
        bytes.resize(filled);
        out = std::move(bytes);
    }
    ::close(fd);
    return out;
}

std::optional<uint64_t> parseNumber(const Fields &fields, const char *name) {
    const auto found = fields.find(name);
    if (found == fields.end() || found->second.empty() || found->second.size() > 19) return std::nullopt;
    uint64_t value = 0;
    for (const char c : found->second) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

}  // namespace

Response WebApp::handle(const Request &request) {
    // A page elsewhere that points its own name at this machine reaches us
    // with its name in Host: refused before anything else is looked at.
    if (!hostMatches(config_.listen, config_.port, request.host)) return Response::empty(403);
    const bool isGet = request.method == "GET" || request.method == "HEAD";
    if (!isGet && request.method != "POST") return Response::empty(405);
    // The program's own style sheet and scripts, also for the access page.
    if (isGet && request.path.starts_with("/assets/")) {
        const std::string name = request.path.substr(sizeof "/assets/" - 1);
        const std::optional<std::string_view> bytes = asset(name);
        if (!bytes) return Response::empty(404);
        const bool css = name.ends_with(".css");
        return Response{
            200, css ? "text/css; charset=utf-8" : "text/javascript; charset=utf-8", std::string(*bytes), {}};
    }
    if (isGet && request.query.contains("token")) return exchangeToken(request);

    const std::string session = request.cookie;
    Chrome chrome = config_.chrome;
    // The output the next wizard uses: the bar and the pages name it.
    if (std::optional<host::OutputTarget> chosen = state_.chosenTarget()) chrome.output = std::move(*chosen);
    chrome.formToken = sessions_.formTokenOf(session);
    if (chrome.formToken.empty()) {
        // A browser whose session made room for others is told so (its
        // cookie was ours); any other gets the access page or nothing.
        if (isGet && request.path == "/" && sessions_.wasEnded(session)) {
            const auto texts = state_.readingTexts();
            return Response::html(sessionEndedPage(chrome), 403);
        }
        return refused(request);
    }
    state_.seen(session);
    return isGet ? get(request, session, chrome) : post(request, session, chrome);
}

Response WebApp::refused(const Request &request) {
    // A person who opened an old or shortened address, or whose server was
    // restarted: a page that says what to open, still 403.
    if (request.method != "GET" || request.path != "/") return Response::empty(403);
    const SessionLanguage language = state_.language();
    const auto texts = state_.readingTexts();
    return Response::html(accessPage(language.column), 403);
}

Response WebApp::exchangeToken(const Request &request) {
    const std::string &given = request.query.find("token")->second;
    if (request.path != "/" || !sameSecret(given, config_.token)) return refused(request);
    // The browser that runs a wizard keeps its session until the wizard ends.
    const std::string owner = state_.snapshot().owner;
    const std::optional<Sessions::Issued> session =
        sessions_.open([&owner](const std::string &cookie) { return !owner.empty() && cookie == owner; });
    if (!session) return Response::empty(500);
    // The address bar loses the token: the next request is plain "/".
    Response response = Response::redirect("/");
    response.headers.emplace_back(
        "Set-Cookie", std::string(kSessionCookie) + "=" + session->cookie + "; Path=/; HttpOnly; SameSite=Strict");
    return response;
}

Response WebApp::get(const Request &request, const std::string &session, Chrome chrome) {
    if (request.path.starts_with("/image/")) return image(request.path.substr(sizeof "/image/" - 1));
    if (request.path == "/" && state_.snapshot().phase == Phase::idle) return start(session, chrome, false);
    const SessionLanguage language = state_.language();
    chrome.column = language.column;
    // Every page and the progress text are worded while the language holds.
    const auto texts = state_.readingTexts();
    const Snapshot state = state_.snapshot();
    if (request.path == "/progress.json") {
        return Response{200, "application/json", progressJson(state), {}};
    }
    if (request.path == "/take-over") {
        if (state.phase != Phase::page || state.owner == session) return Response::redirect("/");
        return Response::html(takeOverPage(chrome, state));
    }
    if (request.path != "/") return Response::empty(404);
    if (state.phase == Phase::idle) {
        // A wizard ended since the look above.
        return Response::html(startPage(chrome, language.commands, state_.endOf(session), state.shuttingDown));
    }
    if (state.owner != session) return Response::html(busyPage(chrome, state, takenOverFrom(session, state)));
    if (state.phase == Phase::page && state.view)
        return Response::html(wizardPage(chrome, *state.view, state.sequence));
    return Response::html(workingPage(chrome, state));
}

Response WebApp::start(const std::string &session, Chrome chrome, bool refused) {
    // Read (within a bound) before the language is held: a read holds it too.
    std::optional<host::PrinterStatus> status;
    if (const Snapshot before = state_.snapshot(); config_.status != nullptr && before.phase == Phase::idle) {
        status = config_.status->current(before.sequence);
    }
    const SessionLanguage language = state_.language();
    chrome.column = language.column;
    std::optional<PrinterChoice> printers;
    if (config_.printers != nullptr) {
        // A refused choice shows the list it was checked against.
        printers = PrinterChoice{
            config_.chrome.output,
            chrome.output,
            refused ? config_.printers->current(language.column, {}) : config_.printers->current(language.column),
            {}};
    }
    const auto texts = state_.readingTexts();
    const Snapshot state = state_.snapshot();
    if (state.phase != Phase::idle) return Response::redirect("/");  // a wizard started meanwhile
    if (refused && printers) {
        printers->refusal =
            _("That printer is no longer in the list; nothing was changed. Choose one from the list as it is now.");
    }
    return Response::html(
        startPage(chrome, language.commands, state_.endOf(session), state.shuttingDown, status, printers),
        refused ? 409 : 200);
}

Response WebApp::choosePrinter(const Fields &form, const std::string &session, const Chrome &chrome) {
    const auto value = form.find("output");
    if (value == form.end()) return Response::empty(400);
    std::optional<host::OutputTarget> target;
    if (value->second == kStartOutput) {
        target = config_.chrome.output;
    } else if (config_.printers != nullptr) {
        // Only a printer of the list as it is now, by the value it shows:
        // a request never names an output of its own.
        const FoundPrinters found = config_.printers->current(chrome.column, {});
        for (const host::NetworkPrinter &printer : found.printers) {
            if (!printer.socketValue.empty() && printer.socketValue == value->second) {
                target = socketTarget(printer.socketValue);
            }
        }
    }
    if (!target) return start(session, chrome, true);
    std::lock_guard lock(choiceMutex_);
    if (sameOutput(*target, state_.chosenTarget().value_or(config_.chrome.output))) {
        return Response::redirect("/");  // in use already
    }
    uint64_t sequence = 0;
    if (!state_.chooseTarget(*target, &sequence)) return Response::empty(409);
    if (config_.status != nullptr) config_.status->follow(*target);
    if (config_.chosen) config_.chosen(*target);
    return Response::redirect("/");
}

Response WebApp::post(const Request &request, const std::string &session, Chrome chrome) {
    // Browsers name the page's origin on every POST; one from elsewhere is refused.
    if (!request.origin.empty() && request.origin != "http://" + request.host) return Response::empty(403);
    if (!request.contentType.starts_with("application/x-www-form-urlencoded")) return Response::empty(415);
    const std::optional<Fields> form = parseUrlEncoded(request.body);
    if (!form) return Response::empty(400);
    const auto token = form->find("form");
    if (token == form->end() || !sameSecret(token->second, chrome.formToken)) return Response::empty(403);
    const SessionLanguage language = state_.language();
    chrome.column = language.column;
    // Worded while the language holds; never held while waiting for the worker.
    const auto busy = [&] {
        const auto texts = state_.readingTexts();
        const Snapshot state = state_.snapshot();
        return Response::html(busyPage(chrome, state, takenOverFrom(session, state)), 409);
    };

    if (request.path == "/start") {
        const std::optional<uint64_t> id = parseNumber(*form, "command");
        const CommandEntry *command = nullptr;
        for (const CommandEntry &entry : language.commands) {
            if (id && static_cast<uint64_t>(entry.id) == *id) command = &entry;
        }
        if (command == nullptr) return Response::empty(400);
        uint64_t sequence = 0;
        if (!state_.start(session, command->id, &sequence)) return busy();
        state_.waitForChange(sequence, kSettle);
        return Response::redirect("/");
    }
    if (request.path == "/answer") {
        const std::optional<uint64_t> page = parseNumber(*form, "page");
        if (!page) return Response::empty(400);
        switch (state_.answer(session, *page, [&form](const PageView &view) { return readAnswer(view, *form); })) {
            case RunState::Posted::accepted:
                // Quick clicks show their next page at once; a job its progress.
                state_.waitForChange(*page + 1, kSettle);
                return Response::redirect("/");
            case RunState::Posted::stale:
                // A second click on a page already answered does nothing.
                return Response::redirect("/");
            case RunState::Posted::notOwner:
                return busy();
            case RunState::Posted::invalid:
                return Response::empty(400);
        }
    }
    if (request.path == "/stop") {
        if (!state_.stopAfterJob(session)) return Response::empty(409);
        return Response::redirect("/");
    }
    if (request.path == "/language") {
        // Between wizards only: the worker starts the session again in the column.
        const std::optional<uint64_t> column = parseNumber(*form, "language");
        const auto known = [&](const PageLanguage &entry) {
            return column && static_cast<uint64_t>(entry.column) == *column;
        };
        if (std::ranges::none_of(pageLanguages(), known)) return Response::empty(400);
        if (static_cast<int32_t>(*column) == language.column) return Response::redirect("/");
        uint64_t sequence = 0;
        if (!state_.chooseLanguage(static_cast<int32_t>(*column), &sequence)) return busy();
        state_.waitForChange(sequence, kSettle);
        return Response::redirect("/");
    }
    if (request.path == "/printer") {
        // Between wizards only, for the next wizard of every browser.
        if (state_.snapshot().phase != Phase::idle) return busy();
        const Response response = choosePrinter(*form, session, chrome);
        return response.status == 409 && response.body.empty() ? busy() : response;
    }
    if (request.path == "/look-again") {
        if (config_.printers == nullptr) return Response::empty(404);
        config_.printers->lookAgain();
        config_.printers->current(state_.language().column, kSettle);
        return Response::redirect("/");
    }
    if (request.path == "/take-over") {
        // Confirmed on the page that named who started the wizard and when;
        // a wizard working on a click, or gone to another page since, stays.
        const std::optional<uint64_t> page = parseNumber(*form, "page");
        if (!page) return Response::empty(400);
        const Snapshot before = state_.snapshot();
        if (state_.takeOver(session, *page)) {
            // Its former browser is told so, not only that the printer is busy.
            std::lock_guard lock(takenMutex_);
            if (taken_.size() >= Sessions::kMax) taken_.clear();
            taken_[before.owner] = TakenOver{before.since, std::time(nullptr)};
            taken_.erase(session);
        }
        return Response::redirect("/");
    }
    return Response::empty(404);
}

std::optional<std::time_t> WebApp::takenOverFrom(const std::string &session, const Snapshot &state) const {
    std::lock_guard lock(takenMutex_);
    const auto found = taken_.find(session);
    if (found == taken_.end() || state.phase == Phase::idle || found->second.since != state.since) return std::nullopt;
    return found->second.at;
}

Response WebApp::image(const std::string &slotText) const {
    for (const auto &[slot, path] : config_.images) {
        if (slotText != std::to_string(slot)) continue;
        std::optional<std::string> bytes = readRegularFile(path, kMaxImageBytes);
        if (!bytes) return Response::empty(404);
        return Response{200, "image/bmp", std::move(*bytes), {}};
    }
    return Response::empty(404);
}

}  // namespace vorl::serve
