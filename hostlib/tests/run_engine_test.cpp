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
#include "hostlib/run/maintenance.h"
#include "hostlib/run/presenter.h"
#include "hostlib/run/run_engine.h"
#include "hostlib/session/printer_profile.h"
#include "hostlib/session/resources.h"
#include "hostlib/session/session.h"
#include "hostlib/status/printer_status.h"
#include "tests/support/shipped_session.h"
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
    std::optional<bool> confirmSend(const std::string &question, Error *) override {
        sendQuestions.push_back(question);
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
    std::vector<std::string> sendQuestions;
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
        Error error;
        ASSERT_TRUE(shipped.start(&error)) << error.message;
        // A history of its own, empty.
        ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("XDG_STATE_HOME");
        ::unsetenv("VORL_VIRTUAL_STATE");
        ::unsetenv("VORL_VIRTUAL_LEVELS");
    }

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
    vorl::test::ShippedSession shipped;
    vorl::host::Session &session = shipped.session;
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
        const vorl::host::RunEngine engine(session, c.target);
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
        vorl::host::RunEngine engine(session, file());
        Scripted presenter({"Print", "Finish"});
        Scripted rehearsal({"Print", "Finish"});
        vorl::host::RunEnd end;
        ASSERT_TRUE(vorl::host::runWizardJob(engine, *session.find("nozzle-check"), presenter,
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
        vorl::host::RunEngine engine(session, c.virtualPrinter ? capture() : printer());
        Scripted presenter({"Start", "Finish", "Cancel"}, c.yes);
        vorl::host::RunEnd end;
        vorl::host::runWizardJob(engine, *session.find("head-cleaning"), presenter, nullptr, &end);
        if (reader.joinable()) reader.join();
        EXPECT_EQ(presenter.questions.size(), c.asked ? 1U : 0U);
        if (c.asked) {
            EXPECT_NE(presenter.questions[0].find("2 times"), std::string::npos) << presenter.questions[0];
        }
        EXPECT_EQ(end.report.delivered > 0, c.sent);
        EXPECT_TRUE(end.done) << end.error.message;
    }
}

// Before a job that prints a page or cleans, the printer's status is
// looked at (here the virtual printer's simulated one): a person is asked
// and a no sends nothing; where nobody answers the run is refused before
// anything is sent when it was rehearsed, at the job otherwise; told to
// ignore it, the run warns and sends.
TEST_F(Engine, ThePrintersStatusIsLookedAtBeforePaperOrInkIsSpent) {
    using vorl::host::StatusRule;
    const struct {
        const char *what;
        const char *command;
        const char *state;
        const char *levels;
        StatusRule rule;
        bool rehearsed, yes;
        const char *asked;  // in the question, or "" for none
        bool opened, sent, done;
        vorl::host::ErrorKind kind;
    } cases[] = {
        {"paper out, yes", "nozzle-check", "media-empty-error", "", StatusRule::ask, false, true, "out of paper", true,
         true, true, vorl::host::ErrorKind::usage},
        {"paper out, no", "nozzle-check", "media-empty-error", "", StatusRule::ask, false, false, "out of paper", true,
         false, true, vorl::host::ErrorKind::usage},
        {"stopped, alignment", "head-alignment", "stopped", "", StatusRule::ask, false, false, "stopped", true, false,
         true, vorl::host::ErrorKind::usage},
        {"cyan low before a cleaning", "head-cleaning", "", "cyan=4", StatusRule::ask, false, false, "Cyan is at 4%",
         true, false, true, vorl::host::ErrorKind::usage},
        {"low ink does not stop a page", "nozzle-check", "", "cyan=4", StatusRule::refuse, true, true, "", true, true,
         true, vorl::host::ErrorKind::usage},
        {"a script, rehearsed: refused unopened", "nozzle-check", "door-open", "", StatusRule::refuse, true, true, "",
         false, false, false, vorl::host::ErrorKind::printerStatus},
        {"not rehearsed: refused at the job", "nozzle-check", "door-open", "", StatusRule::refuse, false, true, "",
         true, false, false, vorl::host::ErrorKind::printerStatus},
        {"ignored: warned and sent", "nozzle-check", "offline-report", "", StatusRule::warn, true, true, "", true, true,
         true, vorl::host::ErrorKind::usage},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ::setenv("VORL_VIRTUAL_STATE", c.state, 1);
        ::setenv("VORL_VIRTUAL_LEVELS", c.levels, 1);
        vorl::host::RunnerSettings settings;
        settings.status.rule = c.rule;
        std::vector<std::string> notices;
        settings.notices = [&notices](std::string_view line) { notices.emplace_back(line); };
        vorl::host::RunEngine engine(session, capture(), settings);
        const std::vector<std::string> clicks =
            std::string(c.command) == "nozzle-check"    ? std::vector<std::string>{"Print", "Finish"}
            : std::string(c.command) == "head-cleaning" ? std::vector<std::string>{"Start", "Finish", "Cancel"}
                                                        : std::vector<std::string>{"Next >", "Print", "Cancel"};
        Scripted presenter(clicks, c.yes);
        Scripted rehearsal(clicks);
        vorl::host::RunEnd end;
        vorl::host::runWizardJob(engine, *session.find(c.command), presenter, c.rehearsed ? &rehearsal : nullptr, &end);
        if (*c.asked != '\0') {
            ASSERT_EQ(presenter.sendQuestions.size(), 1U);
            EXPECT_NE(presenter.sendQuestions[0].find(c.asked), std::string::npos) << presenter.sendQuestions[0];
        } else {
            EXPECT_TRUE(presenter.sendQuestions.empty());
        }
        EXPECT_EQ(end.report.opened, c.opened);
        EXPECT_EQ(end.report.delivered > 0, c.sent);
        EXPECT_EQ(end.done, c.done) << end.error.message;
        if (!c.done) {
            EXPECT_EQ(end.error.kind, c.kind) << end.error.message;
        }
        if (c.rule == StatusRule::warn) {
            ASSERT_EQ(notices.size(), 1U);
            EXPECT_NE(notices[0].find("The printer is off-line. Sent anyway."), std::string::npos) << notices[0];
        }
    }
}

// A cleaning's history line keeps the levels read before it; the status is
// read before the output is opened and again before each later job that
// prints or cleans.
TEST_F(Engine, ACleaningsHistoryKeepsTheLevelsReadBeforeIt) {
    ASSERT_EQ(::mkfifo(pipe().c_str(), 0600), 0);
    std::thread reader([path = pipe()] {
        std::ifstream in(path, std::ios::binary);
        std::string drained((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    });
    vorl::host::RunnerSettings settings;
    settings.historyHost = "vorl";
    settings.status.rule = vorl::host::StatusRule::refuse;
    int reads = 0;
    settings.status.read = [&reads](const OutputTarget &, Error *) {
        ++reads;
        vorl::host::PrinterStatus status = vorl::host::virtualPrinterStatus("black=81,cyan=40,magenta=-2");
        status.source = vorl::host::StatusSource::cups;
        return std::optional<vorl::host::PrinterStatus>(status);
    };
    vorl::host::RunEngine engine(session, printer(), settings);
    // The cleaning, then the nozzle check it goes on with.
    Scripted presenter({"Start", "Next >", "Print", "Finish"});
    vorl::host::RunEnd end;
    vorl::host::runWizardJob(engine, *session.find("head-cleaning"), presenter, nullptr, &end);
    reader.join();
    ASSERT_TRUE(end.done) << end.error.message;
    EXPECT_EQ(reads, 2);  // before the output opened (the cleaning's), before the pattern
    std::ifstream history(dir / "state/vorl/history");
    std::string line, cleaning;
    while (std::getline(history, line)) {
        if (line.find("\thead-cleaning\t") != std::string::npos) cleaning = line;
    }
    EXPECT_NE(cleaning.find("\tfifo:" + pipe() + "\tBlack=81,Cyan=40,Yellow=50"), std::string::npos) << cleaning;
}

// A one-shot's plan is checked before its output is opened (nothing waits
// or is announced for a job not sent); a runner's later plans (the CUPS
// filter's, which reads its queue's status and only warns) before each.
TEST_F(Engine, APlanIsCheckedBeforeItsOutputIsOpened) {
    ::setenv("VORL_VIRTUAL_STATE", "media-needed-error", 1);
    const vorl::host::MaintenancePlan nozzle = vorl::host::planMaintenance(vorl::host::nozzleCheckRequest());
    const vorl::host::MaintenancePlan setting =
        vorl::host::planMaintenance(*vorl::host::setAlignmentRequest("2", {"4"}, nullptr));
    const struct {
        const char *what;
        const vorl::host::MaintenancePlan &plan;
        vorl::host::StatusRule rule;
        std::optional<bool> answer;
        bool opened;
        vorl::host::ErrorKind kind;  // when not sent
    } cases[] = {
        {"refused", nozzle, vorl::host::StatusRule::refuse, true, false, vorl::host::ErrorKind::printerStatus},
        {"asked, no", nozzle, vorl::host::StatusRule::ask, false, false, vorl::host::ErrorKind::cancelled},
        {"asked, yes", nozzle, vorl::host::StatusRule::ask, true, true, vorl::host::ErrorKind::usage},
        {"settings print no sheet", setting, vorl::host::StatusRule::refuse, true, true, vorl::host::ErrorKind::usage},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        vorl::host::RunnerSettings settings;
        settings.status.rule = c.rule;
        int asked = 0;
        settings.askStatus = [&](const std::string &, Error *) {
            ++asked;
            return c.answer;
        };
        vorl::host::Job job;
        job.plan = &c.plan;
        vorl::host::JobReport report;
        Error error;
        const bool sent = vorl::host::runJob(session, capture(), settings, job, &report, &error);
        EXPECT_EQ(sent, c.opened) << error.message;
        EXPECT_EQ(report.opened, c.opened);
        EXPECT_EQ(asked, c.rule == vorl::host::StatusRule::ask ? 1 : 0);
        if (!sent) {
            EXPECT_EQ(error.kind, c.kind) << error.message;
        }
    }
    // The filter's way: its own output, its queue's status, warnings only.
    vorl::host::RunnerSettings settings;
    settings.status.rule = vorl::host::StatusRule::warn;
    settings.status.printer = capture();
    std::vector<std::string> warnings;
    settings.status.warnings = [&warnings](std::string_view line) { warnings.emplace_back(line); };
    vorl::host::JobRunner runner(session, file(), settings);
    Error error;
    ASSERT_TRUE(runner.open(&error)) << error.message;
    EXPECT_TRUE(runner.runPlan(nozzle, &error)) << error.message;
    EXPECT_TRUE(runner.runPlan(nozzle, &error)) << error.message;
    EXPECT_TRUE(runner.finish(&error)) << error.message;
    EXPECT_GT(runner.report().delivered, 0U);
    EXPECT_EQ(warnings, std::vector<std::string>{"The printer is out of paper. Sent anyway."});
}

}  // namespace
