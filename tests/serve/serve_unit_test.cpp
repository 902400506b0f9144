// The web wizard's pieces that decide what a request may do and what a page
// shows: Host matching against DNS rebinding, the --listen syntax, form
// decoding, answers checked against the page, escaping of page text, who
// may take over a wizard, the language switch between wizards, and the
// page a browser without access gets.
#include <gtest/gtest.h>

#include <thread>

#include "apps/serve/html.h"
#include "apps/serve/http_request.h"
#include "apps/serve/listen_address.h"
#include "apps/serve/page_language.h"
#include "apps/serve/pages.h"
#include "apps/serve/run_view.h"
#include "apps/serve/web_app.h"
#include "hostlib/text/languages.h"

namespace vorl::serve {
namespace {

// Parses an address the test relies on. A failed parse is recorded with EXPECT, since ASSERT
// cannot be used in a function that returns a value, and the test goes on with a default
// ListenAddress.
ListenAddress listenAt(const char *text) {
    const std::optional<ListenAddress> listen = parseListenAddress(text, nullptr);
    EXPECT_TRUE(listen.has_value()) << text;
    return listen.value_or(ListenAddress{});
}

TEST(ListenAddress, AcceptsIpAddressesOnly) {
    // Refused rows leave loopback at false as a filler; it is compared only when the text parses.
    // Port 0 is accepted and 65536, one past the largest 16-bit port, is not. An IPv6 address
    // needs its brackets, an IPv4 address must not have them, and the short form 127.1 is refused
    // although some resolvers take it.
    const struct {
        const char *text;
        bool ok;
        bool loopback;
    } cases[] = {
        {"127.0.0.1:8631", true, true},       {"127.0.0.2:0", true, true},     {"[::1]:8631", true, true},
        {"0.0.0.0:8631", true, false},        {"192.168.1.5:80", true, false}, {"localhost:8631", false, false},
        {"printer.local:8631", false, false}, {"127.0.0.1", false, false},     {"127.0.0.1:", false, false},
        {"127.0.0.1:65536", false, false},    {"127.0.0.1:-1", false, false},  {"::1:8631", false, false},
        {"[127.0.0.1]:80", false, false},     {"127.1:80", false, false},
    };
    for (const auto &c : cases) {
        host::Error error;
        const std::optional<ListenAddress> listen = parseListenAddress(c.text, &error);
        EXPECT_EQ(listen.has_value(), c.ok) << c.text;
        if (listen) {
            EXPECT_EQ(listen->loopback(), c.loopback) << c.text;
        } else {
            // A refusal has to come with a message, so a parser that merely returns nothing fails
            // here.
            EXPECT_FALSE(error.message.empty()) << c.text;
        }
    }
}

TEST(HostHeader, OnlyTheListenAddressItselfOrAnIpLiteralOnAWildcard) {
    const ListenAddress loopback = listenAt("127.0.0.1:0");
    const ListenAddress v6 = listenAt("[::1]:0");
    const ListenAddress any = listenAt("0.0.0.0:8631");
    const struct {
        // A reference, so the three addresses above must outlive the table.
        const ListenAddress &listen;
        const char *host;
        bool ok;
    } cases[] = {
        {loopback, "127.0.0.1:4000", true},
        {loopback, "localhost:4000", false},  // a name: could be rebound
        {loopback, "127.0.0.1:4001", false},
        {loopback, "127.0.0.1", false},
        {loopback, "evil.example:4000", false},
        {loopback, "127.0.0.1:4000.evil.example", false},
        {loopback, "", false},
        {v6, "[::1]:4000", true},
        {v6, "::1:4000", false},
        {any, "192.168.1.5:4000", true},
        {any, "[fe80::1]:4000", true},
        {any, "printer.local:4000", false},
        {any, "192.168.1.5:4001", false},
    };
    for (const auto &c : cases) EXPECT_EQ(hostMatches(c.listen, 4000, c.host), c.ok) << c.host;
}

TEST(ListenAddress, AWildcardIsShownAsThisMachinesAddressesLoopbackFirst) {
    const std::vector<std::string> interfaces = {"192.168.1.20", "127.0.0.1", "10.0.0.7", "127.0.1.1",
                                                 "192.168.1.20", "::1",       "fe80::1",  "2001:db8::5"};
    const struct {
        const char *listen;
        std::vector<std::string> hosts;
    } cases[] = {
        {"0.0.0.0:8631", {"127.0.0.1", "192.168.1.20", "10.0.0.7"}},
        {"[::]:8631", {"::1", "2001:db8::5"}},
        // A given address is the one to open, whatever the interfaces.
        {"192.168.1.20:8631", {"192.168.1.20"}},
        {"127.0.0.1:0", {"127.0.0.1"}},
    };
    for (const auto &c : cases) {
        std::vector<std::string> hosts;
        for (const ListenAddress &usable : usableAddresses(listenAt(c.listen), interfaces)) {
            // Only the host is replaced; the port of the listen address is carried over to each
            // usable address.
            EXPECT_EQ(usable.port, listenAt(c.listen).port);
            hosts.push_back(usable.host);
        }
        EXPECT_EQ(hosts, c.hosts) << c.listen;
    }
    // No interface listed: still the loopback address.
    ASSERT_EQ(usableAddresses(listenAt("0.0.0.0:1"), {}).size(), 1u);
}

TEST(Forms, DecodedOrRefusedWhole) {
    // Covers the four shapes of a field: plain, with escapes (+ becomes a space, %2F a slash),
    // with an empty value, and a bare name, which decodes to an empty value as well.
    const std::optional<Fields> fields = parseUrlEncoded("a=1&b=x+y%2Fz&empty=&flag");
    ASSERT_TRUE(fields.has_value());
    EXPECT_EQ(fields->at("b"), "x y/z");
    EXPECT_EQ(fields->at("empty"), "");
    EXPECT_EQ(fields->at("flag"), "");
    // A cut or non-hexadecimal escape refuses the whole form, and so does a repeated name: with
    // two buttons there would be no telling which one was clicked.
    for (const char *bad : {"a=%4", "a=%zz", "a=%", "button=1&button=2"}) EXPECT_FALSE(parseUrlEncoded(bad)) << bad;
    // The blank before the semicolon is not part of the value, and the name must match as a whole,
    // so xvorl_session below does not count.
    EXPECT_EQ(cookieValue("a=1; vorl_session=abc ; b=2", "vorl_session"), "abc");
    EXPECT_EQ(cookieValue("xvorl_session=abc", "vorl_session"), "");
}

// The page shared by the answer, markup and take-over tests. Pickers run from 1 to their count,
// here 7, with 4 and 2 preselected; radio and button indexes start at 0, so the defaults are "B"
// and "Next >". Changing a value here shifts the expectations of those tests.
PageView alignmentLikePage() {
    PageView view;
    view.commandName = "Print Head Alignment";
    view.message = "Look at the sheet.";
    view.pickers = {{"#1", 7, 4}, {"#2", 7, 2}};
    view.radios = {"A", "B"};
    view.radio = 1;
    view.buttons = {"Realignment", "Cancel", "Next >"};
    view.button = 2;
    return view;
}

TEST(Answers, OnlyWhatThePageOffers) {
    const PageView view = alignmentLikePage();
    const struct {
        const char *form;
        bool ok;
        int32_t button, radio, picker1, picker2;
    } cases[] = {
        {"button=2", true, 2, 1, 4, 2},  // what the form leaves out keeps the page's values
        {"button=0&radio=0&picker1=7&picker2=1", true, 0, 0, 7, 1},
        {"button=3", false, 0, 0, 0, 0},
        {"button=-1", false, 0, 0, 0, 0},
        {"button=", false, 0, 0, 0, 0},
        {"button=1x", false, 0, 0, 0, 0},
        {"radio=0", false, 0, 0, 0, 0},  // no button: no click
        {"button=2&radio=2", false, 0, 0, 0, 0},
        {"button=2&picker1=0", false, 0, 0, 0, 0},
        {"button=2&picker2=8", false, 0, 0, 0, 0},
        {"button=2&picker1=+4", false, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        // The form must decode before it is judged, as value() throws on an empty optional; the
        // refusals tested are therefore those of readAnswer. In the last row + decodes to a space,
        // so the picker arrives as " 4" and is refused for the leading blank.
        const std::optional<host::Choice> answer = readAnswer(view, parseUrlEncoded(c.form).value());
        ASSERT_EQ(answer.has_value(), c.ok) << c.form;
        if (!answer) continue;
        EXPECT_EQ(answer->button, c.button) << c.form;
        EXPECT_EQ(answer->radio, c.radio) << c.form;
        // Pickers come back in page order, including those the form did not name: "button=2" alone
        // gives 4 and 2.
        EXPECT_EQ(answer->pickers, (std::vector<int32_t>{c.picker1, c.picker2})) << c.form;
    }
}

TEST(Pages, PageTextNeverBecomesMarkup) {
    // Puts markup, quotes or control characters into each kind of text the page takes in: command
    // name, message, buttons, a picker label, an image caption, the output's name and the form
    // token.
    PageView view = alignmentLikePage();
    view.commandName = "<b>Align</b>";
    view.message = "First line <script>alert(1)</script>\nsecond \"line\" & 'more'\r\nthird\x1b[31m";
    view.buttons = {"<img src=x onerror=alert(1)>", "Cancel\"><script>", "Next >"};
    view.pickers[0].label = "\" autofocus onfocus=\"alert(1)";
    // The second image has a caption but no ImageRef, which must yield a caption without a link or
    // an img element.
    view.images = {{"Good<i>", ImageRef{4, 120, 80}}, {"Missing", std::nullopt}};
    const Chrome chrome{9, {vorl::host::outputKindNamed("file"), "<job>.prn", {}, {}, {}}, "token\"><script>"};
    const std::string html = wizardPage(chrome, view, 7);
    // The only scripts are the program's own two.
    size_t scripts = 0;
    // The search resumes one character after each hit, so every opening script tag is counted,
    // including one that came in through page text.
    for (size_t at = html.find("<script"); at != std::string::npos; at = html.find("<script", at + 1)) ++scripts;
    EXPECT_EQ(scripts, 2U);
    EXPECT_NE(html.find("<script src=\"/assets/progress.js\" defer></script>\n<script src=\"/assets/keyboard.js\" "
                        "defer></script>"),
              std::string::npos);
    // These fragments can appear only if some text was copied unescaped; in escaped form they no
    // longer match. The escape character is dropped altogether, which leaves the harmless "[31m"
    // in the message expected below.
    for (const char *raw : {"<script>", "<img src=x", "<b>", "<i>", "\" autofocus onfocus", "\x1b", "<job>"}) {
        EXPECT_EQ(html.find(raw), std::string::npos) << raw;
    }
    // The message keeps its three lines.
    EXPECT_NE(html.find("First line &lt;script&gt;alert(1)&lt;/script&gt;<br>\nsecond &quot;line&quot; &amp; "
                        "&#39;more&#39;<br>\nthird[31m</p>"),
              std::string::npos)
        << html;
    // Images by slot, enlarged, each a link to itself at its real size; the
    // missing one has its caption only.
    EXPECT_NE(html.find("<a class=\"sample\" href=\"/image/4\"><img src=\"/image/4\" width=\"360\" height=\"240\" "
                        "alt=\"Good&lt;i&gt;\"></a>"),
              std::string::npos);
    // The sample above is drawn at three times its size, 120 by 80 becoming 360 by 240, so the
    // link states the real pixels.
    EXPECT_NE(html.find("<a class=\"real-size\" href=\"/image/4\">Real size (120 \u00d7 80 pixels)</a>"),
              std::string::npos);
    EXPECT_NE(html.find("<figcaption>Missing</figcaption>"), std::string::npos);
    // Enter submits the default: the first submit button in the form is a
    // copy of button 2, before the plug-in's buttons in their own order.
    const size_t implicit = html.find("name=\"button\" value=\"2\" class=\"implicit\"");
    const size_t first = html.find("name=\"button\" value=\"0\"");
    // A missing copy fails here as well, because find then answers npos, the largest size_t. If
    // button 0 were missing, this would pass but the next comparison would fail for the same
    // reason.
    EXPECT_LT(implicit, first);
    EXPECT_LT(first, html.find("name=\"button\" value=\"1\""));
    EXPECT_NE(html.find("value=\"2\" class=\"default\" autofocus aria-keyshortcuts=\"Enter\""), std::string::npos);
    // The page speaks one language, the column's.
    EXPECT_NE(html.find("<html lang=\"ja\">"), std::string::npos);
    EXPECT_EQ(html.find("lang=\"en\""), std::string::npos);
    // Every picker and radio button has a label.
    EXPECT_NE(html.find("<label for=\"picker2\">#2</label><select id=\"picker2\" name=\"picker2\">"),
              std::string::npos);
    // Only the second picker has 2 preselected, so this option can only be its own.
    EXPECT_NE(html.find("<option value=\"2\" selected>"), std::string::npos);
    // Ids count from 1 while the submitted values count from 0: the page's radio 1 is the element
    // radio2 with value 1.
    EXPECT_NE(html.find("id=\"radio2\" value=\"1\" checked><label for=\"radio2\">B</label>"), std::string::npos);
}

TEST(Progress, BytesOfTheTotalRateAndStall) {
    // The fields are sending, bytes sent, bytes in total, seconds elapsed and seconds idle. Units
    // are decimal: 412000 bytes read as 412 kB, and 412000 of 1048932 is 39.3%, shown as 39%.
    JobProgress progress{true, 412000, 1048932, 2.0, 0.4};
    // The time left at the rate so far: 636932 bytes at 206000 a second.
    EXPECT_EQ(progressText(progress), "412 kB of 1.05 MB (39%) at 206 kB/s, 3 s left");
    // A total of 0 must not be divided by: the share is given as 0% and the time left is omitted.
    EXPECT_EQ(progressText(JobProgress{true, 412000, 0, 2.0, 0}), "412 kB of 0 bytes (0%) at 206 kB/s");
    // An idle time of 0.4 s is no stall yet, and an empty text stands for that.
    EXPECT_EQ(stallText(progress), "");
    progress.idleSeconds = 7.5;
    // Idle time is cut to whole seconds, not rounded: 7.5 shows as 7.
    EXPECT_EQ(stallText(progress), "The printer has taken no data for 7 s; still waiting.");
    Snapshot state;
    state.progress = progress;
    state.sequence = 9;
    state.phase = Phase::working;
    // The JSON carries both finished sentences beside the raw numbers. The idle time was raised to
    // 7.5 above, so "stalled" is filled while "text" is the same as before.
    EXPECT_EQ(progressJson(state),
              "{\"sequence\":9,\"phase\":\"working\",\"sending\":true,\"sent\":412000,\"total\":1048932,"
              "\"text\":\"412 kB of 1.05 MB (39%) at 206 kB/s, 3 s left\","
              "\"stalled\":\"The printer has taken no data for 7 s; still waiting.\"}");
}

// Before the wizard's first page (the output opened, a printer asked for
// its status) the page says what it waits for, under a heading; once a
// page was shown, the wizard's name heads it.
TEST(Pages, TheWaitBeforeTheFirstPageIsNamed) {
    const Chrome chrome{0, {vorl::host::outputKindNamed("socket"), "socket://192.0.2.7:9100", {}, {}, {}}, "t"};
    Snapshot state;
    state.phase = Phase::working;
    // The command is still empty here, and that is what selects the starting page; the phase is
    // the same in both halves of the test.
    const std::string starting = workingPage(chrome, state);
    EXPECT_NE(starting.find("<title>Starting the wizard</title>"), std::string::npos) << starting;
    EXPECT_NE(starting.find("<h1>Starting the wizard</h1>\n<p>Getting the printer at 192.0.2.7:9100 ready for the "
                            "wizard\u2026</p>"),
              std::string::npos)
        << starting;
    state.command = "Nozzle <Check>";
    const std::string running = workingPage(chrome, state);
    EXPECT_NE(running.find("<h1>Nozzle &lt;Check&gt;</h1>\n<section class=\"progress\""), std::string::npos) << running;
    EXPECT_EQ(running.find("ready for the wizard"), std::string::npos);
}

TEST(PageLanguages, OneForEveryCatalogueColumn) {
    // The equal counts complete the loop below: together they show that each catalogue column has
    // its own entry and that no page language is left over.
    ASSERT_EQ(pageLanguages().size(), std::size(host::kLanguages));
    for (const host::Language &language : host::kLanguages) {
        const PageLanguage &page = pageLanguage(language.column);
        EXPECT_EQ(page.column, language.column);
        // Only the beginning is compared, so a tag may be longer than the catalogue's language
        // code.
        EXPECT_TRUE(page.tag.starts_with(language.code)) << page.tag;
    }
    // An unknown column falls back to English.
    EXPECT_EQ(pageLanguage(99).tag, "en");
}

// A worker that waits at one page of a wizard started by "first".
class WaitingWizard : public ::testing::Test {
protected:
    // Starts wizard 2 for "first", then lets the worker fetch that start and block in awaitAnswer.
    // Waiting for a change from the sequence that start() gave brings the test to the shown page,
    // and the ASSERT on the phase confirms it before a test body runs.
    void SetUp() override {
        uint64_t sequence = 0;
        ASSERT_TRUE(state.start("first", 2, &sequence));
        worker = std::thread([this] {
            ASSERT_EQ(state.nextStart(), 2);
            PageView view = alignmentLikePage();
            vorl::host::Error reason;
            answer = state.awaitAnswer(view, &reason);
        });
        state.waitForChange(sequence, std::chrono::seconds(10));
        ASSERT_EQ(state.snapshot().phase, Phase::page);
    }
    // The order matters: a worker still blocked in awaitAnswer returns only once the state is shut
    // down, so joining first would hang.
    void TearDown() override {
        state.shutDown();
        worker.join();
    }
    RunState state{"stopped"};
    std::thread worker;
    // Written by the worker; a test may read it only after joining that thread.
    std::optional<host::Choice> answer;
};

TEST_F(WaitingWizard, ATakeOverMovesThePageToTheNewBrowserAndSendsNothing) {
    const uint64_t page = state.snapshot().sequence;
    // Only another browser, and only for the page it was shown.
    EXPECT_FALSE(state.takeOver("first", page));
    // A stale sequence number is refused even from another browser, so nobody takes over a page
    // they have not seen.
    EXPECT_FALSE(state.takeOver("second", page - 1));
    ASSERT_TRUE(state.takeOver("second", page));
    const Snapshot now = state.snapshot();
    EXPECT_EQ(now.owner, "second");
    EXPECT_EQ(now.phase, Phase::page);
    EXPECT_FALSE(now.progress.sending);
    // The old browser's answer is refused; the new one's is the click.
    const Fields form = parseUrlEncoded("button=0").value();
    // The form is judged against the page that the state holds when the answer arrives, through
    // this callback, not against a copy kept by the test.
    const auto read = [&form](const PageView &view) { return readAnswer(view, form); };
    // The refused answer must not use up the page: the same sequence number is accepted from the
    // new owner on the next line.
    EXPECT_EQ(state.answer("first", now.sequence, read), RunState::Posted::notOwner);
    EXPECT_EQ(state.answer("second", now.sequence, read), RunState::Posted::accepted);
    // Working on the click (a job may be under way): never taken over.
    EXPECT_FALSE(state.takeOver("third", state.snapshot().sequence));
    // awaitAnswer has its click, so the worker ends by itself; the join makes its write to answer
    // visible here.
    worker.join();
    // TearDown joins the worker again, and joining a thread that is not joinable throws, so an
    // empty one takes its place.
    worker = std::thread([] {});
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->button, 0);
}

TEST_F(WaitingWizard, TheLanguageStaysWhileAWizardRuns) {
    uint64_t sequence = 0;
    // The wizard is waiting at its page, not sending, and that alone is enough to refuse the
    // switch.
    EXPECT_FALSE(state.chooseLanguage(1, &sequence));
}

TEST(LanguageSwitch, RunsOnTheWorkerBetweenWizardsAndHoldsBackAStart) {
    RunState state{"stopped"};
    std::thread::id switchedOn;
    // The callback performs the switch and returns the commands in the new language. Any column
    // other than 1 would yield "?", so the name checked below also shows which column was passed.
    state.setLanguage(0, {{1, "Nozzle Check"}}, [&](int32_t column, vorl::host::Error *) {
        switchedOn = std::this_thread::get_id();
        return std::optional<std::vector<CommandEntry>>({{1, column == 1 ? "Düsentest" : "?"}});
    });
    uint64_t sequence = 0;
    // This only files the request. No worker exists yet, so the switch is certain to be still
    // pending during the next checks.
    ASSERT_TRUE(state.chooseLanguage(1, &sequence));
    EXPECT_TRUE(state.language().switching);
    // No wizard starts in the old language while the switch is pending.
    uint64_t started = 0;
    EXPECT_FALSE(state.start("browser", 1, &started));
    // The worker carries out the switch inside nextStart and then keeps waiting; it gets nullopt
    // when the state is shut down, since the refused start left nothing to run.
    std::thread worker([&] { EXPECT_EQ(state.nextStart(), std::nullopt); });
    // Taken before the join, after which get_id no longer names the thread.
    const std::thread::id workerId = worker.get_id();
    state.waitForChange(sequence, std::chrono::seconds(10));
    const SessionLanguage now = state.language();
    EXPECT_EQ(now.column, 1);
    EXPECT_FALSE(now.switching);
    ASSERT_EQ(now.commands.size(), 1U);
    EXPECT_EQ(now.commands[0].name, "Düsentest");
    state.shutDown();
    worker.join();
    // Read after the join, so the callback's write is complete. It proves that the switch ran on
    // the worker and not on the thread that asked for it.
    EXPECT_EQ(switchedOn, workerId);
}

TEST(Access, AMissingOrOldSessionGetsAShortPageOnlyWhereAPersonLooks) {
    RunState state{"stopped"};
    state.setLanguage(0, {{1, "Nozzle Check"}}, nullptr);
    AppConfig config;
    config.listen = listenAt("127.0.0.1:0");
    // Matches the port in the Host value sent below, so that the refusals come from the missing
    // session and not from a wrong host.
    config.port = 4000;
    config.token = std::string(32, 'a');
    config.chrome.output = {vorl::host::outputKindNamed("file"), "/secret/job.prn", {}, {}, {}};
    WebApp app(config, state);
    // Sends one GET with the given path, query and cookie; each call stands alone, as no cookie is
    // kept between them.
    const auto get = [&](const char *path, Fields query, const char *cookie) {
        Request request;
        request.method = "GET";
        request.path = path;
        request.query = std::move(query);
        request.host = "127.0.0.1:4000";
        request.cookie = cookie;
        return app.handle(request);
    };
    const struct {
        const char *title, *path;
        Fields query;
        const char *cookie;
        // Whether the 403 carries a page. Only "/" does; the last row has the valid token and is
        // still refused, because a token is exchanged on the start page only.
        bool page;
    } cases[] = {
        {"no cookie", "/", {}, "", true},
        {"an old cookie", "/", {}, "0123", true},
        {"an old token", "/", {{"token", std::string(32, 'b')}}, "", true},
        {"the script's channel", "/progress.json", {}, "", false},
        {"an image", "/image/4", {}, "", false},
        {"a token on another path", "/progress.json", {{"token", std::string(32, 'a')}}, "", false},
    };
    for (const auto &c : cases) {
        const Response response = get(c.path, c.query, c.cookie);
        EXPECT_EQ(response.status, 403) << c.title;
        EXPECT_EQ(!response.body.empty(), c.page) << c.title;
        if (!c.page) continue;
        // What to open, and nothing of the wizard or the output.
        EXPECT_NE(response.body.find("?token="), std::string::npos) << c.title;
        // The command name, the output's path and the wizard's form must not reach a browser that
        // has no session.
        for (const char *secret : {"Nozzle Check", "/secret/job.prn", "name=\"form\"", "<form"}) {
            EXPECT_EQ(response.body.find(secret), std::string::npos) << c.title << ": " << secret;
        }
    }
    // The style sheet is the program's own: the access page has it too.
    EXPECT_EQ(get("/assets/style.css", {}, "").status, 200);
}

}  // namespace
}  // namespace vorl::serve
