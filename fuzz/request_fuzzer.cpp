// The web wizard's own request handling: form decoding, the Cookie and Host
// headers, the web application's routing of whole requests (token
// exchange, cookies live, made-up and ended, form tokens, every path), and
// the pages rendered from a fuzzed page model. The first byte chooses which.
//
// Invariants: a decoded form encodes back to itself; a cookie value comes
// from its header; an accepted Host names the bound port with an IP
// literal; a refusal carries no content (but the page that tells an ended
// session so); only the token, on "/", with this server's Host, is given a
// cookie; nothing but the token's own cookies gets a page; and no text put
// into a page changes its markup: the page rendered with the fuzzed texts
// has the same tags and attributes as with each text's bytes replaced by
// letters, and every '&' in it starts a character reference.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "apps/serve/http_request.h"
#include "apps/serve/listen_address.h"
#include "apps/serve/pages.h"
#include "apps/serve/session_ended_page.h"
#include "apps/serve/web_app.h"
#include "fuzz/fuzz_check.h"

namespace {

using namespace vorl::serve;

constexpr uint16_t kPort = 8631;
constexpr char kToken[] = "0123456789abcdef0123456789abcdef";

// The input after the first byte: small numbers, then NUL-separated texts.
class Input {
public:
    Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    uint8_t byte() {
        if (size_ == 0) return 0;
        --size_;
        return *data_++;
    }
    std::string text() {
        std::string out;
        while (size_ > 0) {
            const char c = static_cast<char>(byte());
            if (c == '\0') break;
            out += c;
        }
        return out;
    }
    bool empty() const { return size_ == 0; }

private:
    const uint8_t *data_;
    size_t size_;
};

// --- forms, cookies, Host ---

std::string percentEncoded(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
    return out;
}

void fuzzForm(Input &in) {
    const std::string text = in.text();
    const std::optional<Fields> fields = parseUrlEncoded(text);
    if (!fields) return;
    std::string again;
    for (const auto &[name, value] : *fields) {
        if (!again.empty()) again += '&';
        again += percentEncoded(name) + "=" + percentEncoded(value);
    }
    const std::optional<Fields> reread = parseUrlEncoded(again);
    FUZZ_CHECK(reread && *reread == *fields, "a decoded form does not encode back to itself");
}

void fuzzHeaders(Input &in) {
    const std::string header = in.text();
    const std::string name = in.text();
    const std::string value = cookieValue(header, name);
    FUZZ_CHECK(value.empty() || header.find(value) != std::string::npos, "a cookie value not in its header");
    FUZZ_CHECK(value.find(';') == std::string::npos, "a cookie value runs into the next cookie");
    if (!name.empty() && name.find_first_of("; \t=") == std::string::npos) {
        const std::string exact = cookieValue(name + "=" + value + "; " + header, name);
        FUZZ_CHECK(exact == value.substr(0, value.find_last_not_of(" \t") + 1) || value.empty(),
                   "the first cookie of a name is not the one found");
    }

    const std::string host = in.text();
    for (const char *listenText : {"127.0.0.1:8631", "[::1]:8631", "0.0.0.0:8631", "[::]:8631"}) {
        const std::optional<ListenAddress> listen = parseListenAddress(listenText, nullptr);
        FUZZ_CHECK(listen.has_value(), "a listen address of the fuzzer refused");
        if (!hostMatches(*listen, kPort, host)) continue;
        FUZZ_CHECK(host.ends_with(":8631"), "a Host without the bound port accepted");
        const std::optional<ListenAddress> named = parseListenAddress(host, nullptr);
        FUZZ_CHECK(named && named->port == kPort, "a Host that is not an IP literal and the port accepted");
        if (!listen->wildcard()) FUZZ_CHECK(named->host == listen->host, "another address's Host accepted");
    }
}

// --- markup ---

// The tags of a page with their attribute names, values left out; and
// every '&' in it must start a character reference.
std::string markup(std::string_view html) {
    for (size_t i = html.find('&'); i != std::string_view::npos; i = html.find('&', i + 1)) {
        size_t end = i + 1;
        if (end < html.size() && html[end] == '#') ++end;
        const size_t first = end;
        while (end < html.size() && std::isalnum(static_cast<unsigned char>(html[end]))) ++end;
        FUZZ_CHECK(end > first && end < html.size() && html[end] == ';', "a bare '&' in a page");
    }
    std::string tags;
    bool inTag = false;
    bool quoted = false;
    for (const char c : html) {
        if (!inTag) {
            if (c == '<') {
                inTag = true;
                tags += '<';
            }
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
            tags += '"';
        } else if (!quoted) {
            tags += c;
            if (c == '>') inTag = false;
        }
    }
    FUZZ_CHECK(!inTag, "a tag without its end");
    return tags;
}

// The text with every byte but line ends replaced by a letter: the same
// length, the same line breaks, no markup.
std::string letters(std::string_view text) {
    std::string out(text);
    for (char &c : out) {
        if (c != '\n' && c != '\r') c = 'x';
    }
    return out;
}

struct PageTexts {
    PageView view;
    Snapshot state;
    EndReport end;
    Chrome chrome;
    std::vector<CommandEntry> commands;
};

PageTexts neutral(PageTexts texts) {
    PageView &view = texts.view;
    view.commandName = letters(view.commandName);
    view.message = letters(view.message);
    view.notice = letters(view.notice);
    for (PageView::Image &image : view.images) image.label = letters(image.label);
    for (PageView::Picker &picker : view.pickers) picker.label = letters(picker.label);
    for (std::string &radio : view.radios) radio = letters(radio);
    for (std::string &button : view.buttons) button = letters(button);
    texts.state.command = letters(texts.state.command);
    texts.state.view = view;
    for (std::string *text : {&texts.end.command, &texts.end.headline, &texts.end.detail, &texts.end.summary}) {
        *text = letters(*text);
    }
    for (std::string *text : {&texts.chrome.output.path, &texts.chrome.output.listing, &texts.chrome.formToken}) {
        *text = letters(*text);
    }
    for (CommandEntry &command : texts.commands) command.name = letters(command.name);
    return texts;
}

std::vector<std::string> render(const PageTexts &texts, uint64_t sequence) {
    return {wizardPage(texts.chrome, texts.view, sequence),
            workingPage(texts.chrome, texts.state),
            busyPage(texts.chrome, texts.state),
            startPage(texts.chrome, texts.commands, texts.end, false),
            startPage(texts.chrome, texts.commands, std::nullopt, true),
            sessionEndedPage(texts.chrome)};
}

void fuzzPages(Input &in) {
    PageTexts texts;
    const uint8_t counts = in.byte();
    const uint8_t flags = in.byte();
    PageView &view = texts.view;
    view.commandId = 1 + (flags & 3);
    view.step = 1 + (flags >> 2 & 7);
    view.commandName = in.text();
    view.message = in.text();
    for (int i = 0; i < (counts & 3); ++i) {
        PageView::Image image{in.text(), std::nullopt};
        if (flags & 0x20) image.image = ImageRef{1 + i, 1 + in.byte(), 1 + in.byte()};
        view.images.push_back(image);
    }
    for (int i = 0; i < (counts >> 2 & 7); ++i) {
        view.pickers.push_back({in.text(), 1 + in.byte() % 9, static_cast<int32_t>(in.byte() % 10)});
    }
    for (int i = 0; i < (counts >> 5 & 3); ++i) view.radios.push_back(in.text());
    view.radio = static_cast<int8_t>(in.byte());
    for (int i = 0, n = in.byte() % 5; i < n; ++i) {
        view.buttons.push_back(in.text());
        view.blocked.push_back((flags & 0x40) != 0 && i == 1);
    }
    view.button = static_cast<int8_t>(in.byte());
    if (flags & 0x80) view.notice = in.text();

    texts.state.phase = Phase::working;
    texts.state.command = view.commandName;
    texts.state.view = view;
    texts.state.since = static_cast<std::time_t>(in.byte()) * 3600;
    texts.state.progress = {true, in.byte() * 1000u, in.byte() * 4000u, in.byte() / 8.0, in.byte() / 16.0};
    texts.end = {in.text(), in.text(), in.text(), (flags & 1) != 0, in.text()};
    texts.chrome.column = in.byte() % 12;
    const std::vector<const vorl::host::OutputKind *> &kinds = vorl::host::outputKinds();
    texts.chrome.output.kind = kinds[in.byte() % kinds.size()];
    texts.chrome.output.path = in.text();
    texts.chrome.output.listing = in.text();
    texts.chrome.formToken = in.text();
    while (!in.empty() && texts.commands.size() < 4) {
        texts.commands.push_back({static_cast<int32_t>(texts.commands.size() + 1), in.text()});
    }

    const uint64_t sequence = in.byte();
    const std::vector<std::string> pages = render(texts, sequence);
    const std::vector<std::string> plain = render(neutral(texts), sequence);
    for (size_t i = 0; i < pages.size(); ++i) {
        FUZZ_CHECK(markup(pages[i]) == markup(plain[i]), "a text changed a page's markup");
    }
    const std::string json = progressJson(texts.state);
    for (const char c : json) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20, "a control byte in the progress");
}

// --- whole requests ---

bool isRefusal(int status) { return status >= 400; }

void fuzzRequests(Input &in) {
    AppConfig config;
    config.listen = *parseListenAddress("127.0.0.1:8631", nullptr);
    config.port = kPort;
    config.token = kToken;
    config.chrome.output.path = "vorl-capture.prn";
    config.images = {{4, "/nonexistent/vorl-request-fuzzer.bmp"}};
    RunState state{"stopped"};
    state.setLanguage(0, {{1, "Nozzle Check"}, {2, "Head Cleaning"}, {3, "Print Head Alignment"}}, {});
    WebApp app(config, state);

    std::vector<std::string> live;   // cookies handed out
    std::vector<std::string> forms;  // their form tokens, as the pages show them
    for (int requests = 0; requests < 80 && !in.empty(); ++requests) {
        const uint8_t how = in.byte();
        Request request;
        static const char *const kMethods[] = {"GET", "POST", "HEAD", "PUT"};
        request.method = (how & 0x80) ? in.text() : kMethods[how & 3];
        request.path = in.text();
        const std::optional<Fields> query = parseUrlEncoded(in.text());
        if (query) request.query = *query;
        if (how & 0x04) request.query["token"] = kToken;
        request.host = (how & 0x08) ? in.text() : "127.0.0.1:8631";
        request.origin = (how & 0x10) ? in.text() : "";
        const uint8_t cookie = in.byte();
        if (cookie % 3 == 0 && !live.empty()) {
            request.cookie = live[cookie / 3 % live.size()];
        } else if (cookie % 3 == 1) {
            request.cookie = in.text();
        }
        request.contentType = (how & 0x20) ? "application/x-www-form-urlencoded" : in.text();
        request.body = in.text();
        // "FORM" stands for the form token of the cookie's page; a start
        // keeps its own, a start waits for a worker the fuzzer does not run.
        const size_t form = request.body.find("FORM");
        if (form != std::string::npos && request.path != "/start" && cookie % 3 == 0 && !live.empty()) {
            request.body.replace(form, 4, forms[cookie / 3 % live.size()]);
        }

        const bool ours = std::find(live.begin(), live.end(), request.cookie) != live.end();
        const bool exchange = (request.method == "GET" || request.method == "HEAD") &&
                              request.query.contains("token") && request.path == "/" &&
                              request.query.find("token")->second == kToken && request.host == "127.0.0.1:8631";
        const Response response = app.handle(request);

        bool setsCookie = false;
        for (const auto &[name, value] : response.headers) setsCookie |= name == "Set-Cookie";
        FUZZ_CHECK(setsCookie == (exchange && response.status == 303), "a cookie for anything but the token");
        if (isRefusal(response.status) && response.status != 409) {
            const bool endedPage = response.status == 403 && response.body.find("Session ended") != std::string::npos;
            // The access page: what to open, no wizard content.
            const bool accessPage = response.status == 403 && request.method == "GET" && request.path == "/" &&
                                    response.body.find("<form") == std::string::npos;
            FUZZ_CHECK(response.body.empty() || endedPage || accessPage, "a refusal with content");
            FUZZ_CHECK(!endedPage || ours, "an ended page for a cookie never handed out");
        }
        // The style sheet and the scripts are the same fixed bytes for anyone.
        const bool asset = request.path.starts_with("/assets/");
        if (response.status == 200 && !asset) FUZZ_CHECK(ours, "a page without a live cookie");
        if (response.contentType.starts_with("text/html")) markup(response.body);
        if (setsCookie) {
            const std::string header = response.headers.back().second;
            const std::string cookieText = cookieValue(header, kSessionCookie);
            live.push_back(cookieText);
            // Its form token, as its first page shows it.
            Request page;
            page.method = "GET";
            page.path = "/";
            page.host = "127.0.0.1:8631";
            page.cookie = cookieText;
            const std::string body = app.handle(page).body;
            const size_t at = body.find("name=\"form\" value=\"");
            forms.push_back(at == std::string::npos ? "" : body.substr(at + 19, 32));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    Input in(data + 1, size - 1);
    switch (data[0] % 4) {
        case 0:
            fuzzForm(in);
            break;
        case 1:
            fuzzHeaders(in);
            break;
        case 2:
            fuzzPages(in);
            break;
        default:
            fuzzRequests(in);
            break;
    }
    return 0;
}
