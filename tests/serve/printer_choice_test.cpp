// The start page's choice of a printer on the network, with a browse of the
// test's own: what the network announced is shown as text; a printer of
// the list (or the output given at start) becomes the one of the next
// wizard, of the status and of every browser; any other value, a stale
// one, a request without the form token and a choice while a wizard runs
// change nothing. Nothing here sends to a printer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "apps/serve/printer_finder.h"
#include "apps/serve/status_cache.h"
#include "apps/serve/web_app.h"
#include "hostlib/status/printer_status.h"

namespace vorl::serve {
namespace {

using namespace std::chrono_literals;

host::DnsSdService rawPort(std::string name, std::string address, int port, std::vector<std::string> txt = {}) {
    return {host::kRawPortService, std::move(name), "printer.local", std::move(address), port, std::move(txt)};
}

// A server's web app on a virtual printer with ink levels, a finder that
// lists what the test puts in `announced`, and one logged-in browser.
class Choosing : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv(host::kVirtualLevelsVariable, "cyan=4", 1);
        state.setLanguage(0, {{1, "Nozzle Check"}}, nullptr);
        AppConfig config;
        config.listen = parseListenAddress("127.0.0.1:0", nullptr).value();
        config.port = 4000;
        config.token = std::string(32, 'a');
        host::Error error;
        config.chrome.output = host::parseOutput({.output = {}, .queue = {}, .capture = "capture.prn"}, &error).value();
        config.status = &status;
        config.printers = &finder;
        config.chosen = [this](const host::OutputTarget &target) { told.push_back(target.path); };
        ASSERT_TRUE(finder.current(0, 10s).readAt.has_value());
        ASSERT_TRUE(status.current(1, 10s).has_value());
        app = std::make_unique<WebApp>(config, state);
        Request login = request("GET", "/");
        login.query = {{"token", config.token}};
        const Response exchanged = app->handle(login);
        for (const auto &[name, value] : exchanged.headers) {
            if (name == "Set-Cookie")
                cookie = std::regex_replace(value, std::regex("^vorl_session=([0-9a-f]+);.*$"), "$1");
        }
        ASSERT_FALSE(cookie.empty());
        const std::string page = get();
        std::smatch match;
        ASSERT_TRUE(std::regex_search(page, match, std::regex("name=\"form\" value=\"([0-9a-f]+)\"")));
        formToken = match[1];
    }
    void TearDown() override { ::unsetenv(host::kVirtualLevelsVariable); }

    Request request(const char *method, const char *path) const {
        Request out;
        out.method = method;
        out.path = path;
        out.host = "127.0.0.1:4000";
        out.cookie = cookie;
        return out;
    }
    std::string get() {
        const Response response = app->handle(request("GET", "/"));
        EXPECT_EQ(response.status, 200);
        return response.body;
    }
    Response post(const char *path, const std::string &body) {
        Request out = request("POST", path);
        out.contentType = "application/x-www-form-urlencoded";
        out.body = body;
        return app->handle(out);
    }
    Response choose(const std::string &value) { return post("/printer", "form=" + formToken + "&output=" + value); }
    // The list browsed again, as the test announces it now.
    void announce(std::vector<host::DnsSdService> services) {
        {
            std::lock_guard lock(mutex);
            announced = std::move(services);
        }
        finder.lookAgain();
        finder.current(0, 10s);
    }
    std::string chosenPath() const {
        const std::optional<host::OutputTarget> chosen = state.chosenTarget();
        return chosen ? chosen->path : "";
    }

    std::mutex mutex;
    std::vector<host::DnsSdService> announced = {
        rawPort("Office <b>jet</b>\x1b[2J", "127.0.0.1", 9, {"ty=Maker \"Jet\" <script>x</script>", "note=Room & 1"}),
        {host::kIppService, "IPP only", "ipp.local", "127.0.0.2", 631, {}},
    };
    RunState state{"stopped"};
    PrinterFinder finder{[this](std::chrono::milliseconds, host::Error *) {
                             std::lock_guard lock(mutex);
                             return std::optional<host::BrowseResult>(host::BrowseResult{announced, ""});
                         },
                         nullptr, 100ms};
    StatusCache status{host::parseOutput({.output = {}, .queue = {}, .capture = "capture.prn"}, nullptr).value()};
    std::unique_ptr<WebApp> app;
    std::string cookie;
    std::string formToken;
    std::vector<std::string> told;
};

TEST_F(Choosing, ThePageListsTheStartOutputFirstThenWhatWasFoundAsText) {
    const std::string page = get();
    const size_t start = page.find("Given at start");
    const size_t office = page.find("Office &lt;b&gt;jet&lt;/b&gt;");
    ASSERT_NE(start, std::string::npos) << page;
    ASSERT_NE(office, std::string::npos) << page;
    EXPECT_LT(start, office);
    for (const char *shown : {"Maker &quot;Jet&quot; &lt;script&gt;x&lt;/script&gt;", "Room &amp; 1",
                              "127.0.0.1:9 (printer.local)", "IPP only", "127.0.0.2 (ipp.local)", "no raw port"}) {
        EXPECT_NE(page.find(shown), std::string::npos) << shown << "\n" << page;
    }
    for (const char *never : {"<b>jet", "<script>", "\x1b"}) EXPECT_EQ(page.find(never), std::string::npos) << never;
    // Only the raw port can be chosen; the start output is in use.
    EXPECT_NE(page.find("name=\"output\" value=\"socket://127.0.0.1:9\""), std::string::npos) << page;
    EXPECT_EQ(page.find("127.0.0.2:"), std::string::npos) << page;
    EXPECT_EQ(page.find("value=\"start\""), std::string::npos) << page;
    EXPECT_NE(page.find("class=\"supplies\""), std::string::npos) << page;
}

TEST_F(Choosing, AListedPrinterIsTheNextWizardsAndTheStatusFollowsIt) {
    ASSERT_EQ(choose("socket%3A%2F%2F127.0.0.1%3A9").status, 303);
    EXPECT_EQ(chosenPath(), "socket://127.0.0.1:9");
    EXPECT_EQ(told, std::vector<std::string>{"socket://127.0.0.1:9"});
    const std::string page = get();
    EXPECT_NE(page.find("The next wizard uses the printer at 127.0.0.1:9."), std::string::npos) << page;
    EXPECT_NE(page.find("Output: the printer at 127.0.0.1:9"), std::string::npos) << page;  // the bar
    // The virtual printer's levels are not shown for the printer chosen.
    EXPECT_EQ(page.find("class=\"supplies\""), std::string::npos) << page;
    // Back to the output given at start, and its status with it.
    ASSERT_EQ(choose("start").status, 303);
    EXPECT_EQ(chosenPath(), "capture.prn");
    EXPECT_EQ(told.size(), 2u);
    ASSERT_TRUE(status.current(1, 10s).has_value());
    EXPECT_NE(get().find("class=\"supplies\""), std::string::npos);
}

TEST_F(Choosing, AnythingButAPrinterOfTheListAsItIsNowChangesNothing) {
    ASSERT_EQ(choose("socket%3A%2F%2F127.0.0.1%3A9").status, 303);
    // The list changes: the printer chosen before is gone from it.
    announce({rawPort("Other", "127.0.0.3", 9100)});
    const struct {
        const char *title;
        std::string body;
        int status;
    } cases[] = {
        {"a printer of the old list", "form=" + formToken + "&output=socket%3A%2F%2F127.0.0.1%3A9", 409},
        {"an address of no printer listed", "form=" + formToken + "&output=socket%3A%2F%2F127.0.0.4", 409},
        {"a file", "form=" + formToken + "&output=%2Ftmp%2Fjob.prn", 409},
        {"a queue", "form=" + formToken + "&output=cups%3Aoffice", 409},
        {"a device", "form=" + formToken + "&output=%2Fdev%2Fusb%2Flp0", 409},
        {"nothing named", "form=" + formToken, 400},
        {"no form token", "output=socket%3A%2F%2F127.0.0.3", 403},
        {"another form token", "form=" + std::string(32, '0') + "&output=socket%3A%2F%2F127.0.0.3", 403},
    };
    for (const auto &c : cases) {
        const Response response = post("/printer", c.body);
        EXPECT_EQ(response.status, c.status) << c.title;
        EXPECT_EQ(chosenPath(), "socket://127.0.0.1:9") << c.title;
        if (c.status == 409) {
            EXPECT_NE(response.body.find("nothing was changed"), std::string::npos) << c.title;
        }
    }
    EXPECT_EQ(told.size(), 1u);
    // While a wizard runs (a start without a worker), not even a listed one.
    uint64_t sequence = 0;
    ASSERT_TRUE(state.start(cookie, 1, &sequence));
    EXPECT_EQ(choose("socket%3A%2F%2F127.0.0.3").status, 409);
    EXPECT_EQ(chosenPath(), "socket://127.0.0.1:9");
    EXPECT_EQ(told.size(), 1u);
    state.shutDown();
}

TEST(PrinterFinder, NoDaemonIsANoteInThePagesLanguageAndAStoppedBrowseKeepsTheList) {
    std::mutex mutex;
    std::optional<host::BrowseResult> next = host::BrowseResult{{rawPort("Kept", "127.0.0.1", 9100)}, ""};
    bool cancelled = false;
    PrinterFinder finder(
        [&](std::chrono::milliseconds, host::Error *error) -> std::optional<host::BrowseResult> {
            std::lock_guard lock(mutex);
            if (cancelled) {
                host::fail(error, host::ErrorKind::cancelled, "stopped");
                return std::nullopt;
            }
            return next;
        },
        nullptr, 100ms);
    ASSERT_EQ(finder.current(0, 10s).printers.size(), 1u);
    {
        std::lock_guard lock(mutex);
        cancelled = true;
    }
    finder.lookAgain();
    FoundPrinters found = finder.current(0, 10s);
    ASSERT_EQ(found.printers.size(), 1u);
    EXPECT_EQ(found.printers[0].name, "Kept");
    {
        std::lock_guard lock(mutex);
        cancelled = false;
        next = host::BrowseResult{{}, "no Avahi daemon runs on this machine"};
    }
    finder.lookAgain();
    found = finder.current(0, 10s);
    EXPECT_TRUE(found.printers.empty());
    EXPECT_EQ(found.note, "no Avahi daemon runs on this machine");
    EXPECT_FALSE(found.looking);
    // The note is worded in the page's language: a page in another one
    // (switched since) has it worded again; one in the same does not.
    {
        std::lock_guard lock(mutex);
        next = host::BrowseResult{{}, "kein Avahi-Dienst"};
    }
    EXPECT_EQ(finder.current(0, 10s).note, "no Avahi daemon runs on this machine");
    EXPECT_EQ(finder.current(1, 10s).note, "kein Avahi-Dienst");
}

// A page never waits for a slow network longer than it is given.
TEST(PrinterFinder, APageWaitsAtMostItsBound) {
    PrinterFinder finder(
        [](std::chrono::milliseconds limit, host::Error *) {
            std::this_thread::sleep_for(limit);
            return std::optional<host::BrowseResult>(host::BrowseResult{});
        },
        nullptr, 1s);
    const auto asked = std::chrono::steady_clock::now();
    const FoundPrinters found = finder.current(0, 200ms);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
    EXPECT_TRUE(found.looking);
    EXPECT_FALSE(found.readAt.has_value());
}

}  // namespace
}  // namespace vorl::serve
