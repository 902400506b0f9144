// The web application: who may ask what. Every request must name this
// server in its Host header; the token of the printed address is exchanged
// once for a session cookie; every request after that needs the cookie, and
// every one that changes something is a POST with the session's form token.
// Refusals carry no content, except for the page a person opens ("/"): it
// says which address to open. Requests name pages, a command id, a
// language column or a resource slot, never a file.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "apps/serve/http_request.h"
#include "apps/serve/listen_address.h"
#include "apps/serve/pages.h"
#include "apps/serve/printer_finder.h"
#include "apps/serve/run_view.h"
#include "apps/serve/sessions.h"
#include "apps/serve/status_cache.h"

namespace vorl::serve {

inline constexpr const char *kSessionCookie = "vorl_session";

struct AppConfig {
    ListenAddress listen;
    uint16_t port = 0;                      // the bound port
    std::string token;                      // the token of the printed address
    Chrome chrome;                          // the output (the language is the session's, the form token per browser)
    std::map<int32_t, std::string> images;  // resource slot -> the file given at start
    StatusCache *status = nullptr;          // the printer's status for the start page, if read
    // The printers on the network the start page offers (none: only the output given at start).
    PrinterFinder *printers = nullptr;
    // Told on the thread of the request when another output was chosen.
    std::function<void(const host::OutputTarget &target)> chosen;
};

class WebApp {
public:
    WebApp(AppConfig config, RunState &state) : config_(std::move(config)), state_(state) {}

    // Called from the server's threads, several at once.
    Response handle(const Request &request);
    // Whether cookie names an open session (any thread).
    bool knowsSession(const std::string &cookie) { return !sessions_.formTokenOf(cookie).empty(); }

    // How long a POST waits for the wizard to show its next page before
    // answering with a redirect (a long job shows its progress instead).
    static constexpr std::chrono::milliseconds kSettle{1500};
    static constexpr size_t kMaxImageBytes = 16 * 1024 * 1024;

private:
    Response exchangeToken(const Request &request);
    Response get(const Request &request, const std::string &session, Chrome chrome);
    Response post(const Request &request, const std::string &session, Chrome chrome);
    Response image(const std::string &slotText) const;
    // The start page (phase idle), with why a choice was refused when it was.
    Response start(const std::string &session, Chrome chrome, bool refused);
    // POST /printer: the output given at start or a printer of the list, between wizards only.
    Response choosePrinter(const Fields &form, const std::string &session, const Chrome &chrome);
    // A request without a valid session: the access page for "/", else nothing.
    Response refused(const Request &request);

    // When the wizard that session ran (started at `since`) was taken over by another browser.
    std::optional<std::time_t> takenOverFrom(const std::string &session, const Snapshot &state) const;

    AppConfig config_;
    RunState &state_;
    std::mutex choiceMutex_;  // a choice and the status that follows it, one at a time
    Sessions sessions_;
    struct TakenOver {
        std::time_t since = 0;  // the wizard's start
        std::time_t at = 0;     // the take-over
    };
    mutable std::mutex takenMutex_;
    std::map<std::string, TakenOver> taken_;  // by the session that lost the wizard
};

}  // namespace vorl::serve
