// The run engine with a test presenter: what it tells a host about its
// output, the job sizes it tells before each job is sent, and the
// cleaning question it asks (and what a "no" sends: nothing).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "hostlib/outputs/output_kind.h"
#include "hostlib/outputs/output_target.h"
#include "hostlib/run/presenter.h"
#include "hostlib/run/run_engine.h"
#include "hostlib/session/printer_profile.h"
#include "hostlib/session/resources.h"
#include "hostlib/session/session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_host.h"

namespace {

using vorl::host::Choice;
using vorl::host::Error;
using vorl::host::OutputTarget;
using vorl::host::PageAt;

// Clicks the button labelled as asked on each page, in order; records what
// the engine tells it.
class Scripted : public vorl::host::Presenter {
public:
    explicit Scripted(std::vector<std::string> labels, bool yes = true) : labels_(std::move(labels)), yes_(yes) {}
    std::optional<Choice> show(const PageAt &at, Error *error) override {
        Choice choice = vorl::host::currentChoice(*at.page);
        if (next_ >= labels_.size()) {
            vorl::host::fail(error, vorl::host::ErrorKind::usage, "no answer");
            return std::nullopt;
        }
        for (int32_t i = 0; i < at.page->buttonCount; ++i) {
            if (labels_[next_] == at.page->buttons[i].label) choice.button = i;
        }
        ++next_;
        return choice;
    }
    std::optional<bool> confirm(const std::string &question, Error *) override {
        questions.push_back(question);
        return yes_;
    }
    void notice(const std::string &line) override { notices.push_back(line); }
    void jobStarting(uint64_t total) override { totals.push_back(total); }
    void ended(const vorl::host::RunEnd &end) override {
        ends += 1;
        delivered = end.report.delivered;
        done = end.done;
    }

    std::vector<std::string> questions;
    std::vector<std::string> notices;
    std::vector<uint64_t> totals;
    int ends = 0;
    uint64_t delivered = 0;
    bool done = false;

private:
    std::vector<std::string> labels_;
    bool yes_;
    size_t next_ = 0;
};

class Engine : public ::testing::Test {
protected:
    void SetUp() override {
        plugin = vorl::test::loadPlugin();
        session = std::make_unique<vorl::host::Session>(*plugin);
        Error error;
        ASSERT_TRUE(session->start(0, vorl::host::defaultResources(), &error)) << error.message;
        // A history of its own, empty.
        ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    }
    void TearDown() override { ::unsetenv("XDG_STATE_HOME"); }

    // Two cleanings within the hour, nothing checked after them.
    void twoCleanings() {
        ASSERT_EQ(::mkdir((dir / "state").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((dir / "state/vorl").c_str(), 0700), 0);
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        ::gmtime_r(&now, &utc);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
        std::ofstream history(dir / "state/vorl/history");
        for (int i = 0; i < 2; ++i) {
            history << stamp << "\tvorl\tclean\tall colors\t" << pipe() << "\t92\tfinished\tfifo:" << pipe() << "\n";
        }
    }

    // A printer behind a FIFO: the care rule counts per printer, never for
    // a file.
    std::string pipe() const { return dir / "pipe"; }
    OutputTarget printer() const { return {vorl::host::outputKindNamed("fifo"), pipe(), "", "", ""}; }

    OutputTarget file() const { return {vorl::host::outputKindNamed("file"), dir / "job.prn", "", "", ""}; }
    OutputTarget capture() const {
        return {vorl::host::outputKindNamed("virtual"), dir / "cap.prn", dir / "cap.txt", "", ""};
    }

    vorl::test::TempDir dir;
    std::unique_ptr<vorl::host::Plugin> plugin;
    std::unique_ptr<vorl::host::Session> session;
};

TEST_F(Engine, SaysWhatItsOutputIs) {
    const struct {
        OutputTarget target;
        bool terminal, printer, standIn;
    } cases[] = {
        {{vorl::host::outputKindNamed("stdout"), "", "", "", ""}, true, false, false},  // stdout is a file here
        {{vorl::host::outputKindNamed("stdout"), "-", "", "", ""}, true, false, false},
        // Another descriptor: the pages and messages stay on stdout.
        {{vorl::host::outputKindNamed("stdout"), "/dev/fd/7", "", "", ""}, false, false, false},
        {{vorl::host::outputKindNamed("file"), "job.prn", "", "", ""}, false, false, false},
        {{vorl::host::outputKindNamed("fifo"), "pipe", "", "", ""}, false, true, false},
        {{vorl::host::outputKindNamed("device"), "/dev/usb/lp0", "", "", ""}, false, true, false},
        {{vorl::host::outputKindNamed("cups"), "office", "", "", ""}, false, true, false},
        {{vorl::host::outputKindNamed("virtual"), "cap.prn", "cap.txt", "", ""}, false, false, true},
        {{vorl::host::outputKindNamed("discard"), "", "", "", ""}, false, false, true},
    };
    for (const auto &c : cases) {
        const vorl::host::RunEngine engine(*session, c.target);
        const std::string what = engine.outputDescription();
        EXPECT_EQ(engine.outputIsStandardOutput(), c.terminal) << what;
        EXPECT_EQ(engine.outputIsStandIn(), c.standIn) << what;
        if (!c.target.kind->isStandardOutput()) {
            EXPECT_EQ(engine.outputIsPrinter(), c.printer) << what;
        }
        EXPECT_FALSE(engine.announcement().empty()) << what;
    }
}

// Each job's size is told before it is sent, measured or rehearsed, and is
// what reached the output.
TEST_F(Engine, TellsEachJobsSizeBeforeItIsSent) {
    for (const bool rehearsed : {false, true}) {
        SCOPED_TRACE(rehearsed ? "rehearsed" : "measured");
        vorl::host::RunEngine engine(*session, file());
        Scripted presenter({"Print", "Finish"});
        Scripted rehearsal({"Print", "Finish"});
        vorl::host::RunEnd end;
        ASSERT_TRUE(vorl::host::runWizardJob(engine, *session->find("nozzle-check"), presenter,
                                             rehearsed ? &rehearsal : nullptr, &end))
            << end.error.message;
        EXPECT_EQ(presenter.ends, 1);
        ASSERT_GT(end.report.delivered, 0U);
        uint64_t told = 0;
        for (const uint64_t total : presenter.totals) told += total;
        EXPECT_EQ(told, end.report.delivered);
        EXPECT_EQ(presenter.delivered, end.report.delivered);
    }
}

// A third cleaning in a row is asked about where it may reach a printer; a
// "no" clicks the page's Cancel and nothing is sent. The virtual printer
// is not asked about.
TEST_F(Engine, AsksBeforeAThirdCleaningAndANoSendsNothing) {
    twoCleanings();
    ASSERT_EQ(::mkfifo(pipe().c_str(), 0600), 0);
    const struct {
        bool virtualPrinter;
        bool yes;
        bool asked;
        bool sent;
    } cases[] = {
        {false, true, true, true},
        {false, false, true, false},
        {true, true, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.virtualPrinter ? "virtual" : "printer") + (c.yes ? " yes" : " no"));
        // The printer's program reads until the run closes the pipe.
        std::thread reader;
        if (!c.virtualPrinter) {
            reader = std::thread([path = pipe()] {
                std::ifstream in(path, std::ios::binary);
                std::string drained((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            });
        }
        vorl::host::RunEngine engine(*session, c.virtualPrinter ? capture() : printer());
        Scripted presenter({"Start", "Finish", "Cancel"}, c.yes);
        vorl::host::RunEnd end;
        vorl::host::runWizardJob(engine, *session->find("head-cleaning"), presenter, nullptr, &end);
        if (reader.joinable()) reader.join();
        EXPECT_EQ(presenter.questions.size(), c.asked ? 1U : 0U);
        if (c.asked) {
            EXPECT_NE(presenter.questions[0].find("2 times"), std::string::npos) << presenter.questions[0];
        }
        EXPECT_EQ(end.report.delivered > 0, c.sent);
        EXPECT_TRUE(end.done) << end.error.message;
    }
}

}  // namespace
