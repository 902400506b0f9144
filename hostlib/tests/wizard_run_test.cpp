// The toolkit's driver keeps its printer-safety rules for any host that calls
// it, whatever the host's chooser wants: stand-in sheet data never goes to
// an output of kind printer, a stop asked for before a page sends nothing,
// and a rehearsal takes the same path and measures the same jobs as the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "hostlib/job_state.h"
#include "hostlib/printer_output.h"
#include "hostlib/resources.h"
#include "hostlib/session.h"
#include "hostlib/stop_request.h"
#include "tests/support/callback_output.h"
#include "tests/support/test_host.h"
#include "hostlib/wizard_run.h"

namespace {

using vorl::host::Choice;
using vorl::host::Error;
using vorl::host::OutputKind;
using vorl::host::PageAt;

// Always the page's last button: Next > on reading pages, Print on print
// pages — a host that would print every sheet.
class LastButton : public vorl::host::Chooser {
public:
    std::optional<Choice> choose(const PageAt &at, Error *) override {
        Choice choice = vorl::host::currentChoice(*at.page);
        choice.button = at.page->buttonCount - 1;
        return choice;
    }
};

std::string sent;
int32_t record(const uint8_t *bytes, int32_t length) {
    sent.append(reinterpret_cast<const char *>(bytes), static_cast<size_t>(length));
    return length;
}

struct Driven {
    bool ended = false;
    vorl::host::Outcome outcome;
    Error error;
    std::string bytes;
};

// The shipped resources, the stand-in sheets among them.
vorl::host::Resources shipped() {
    vorl::host::Resources resources = vorl::host::defaultResources();
    resources.sheetBlack = VORL_SOURCE_DATA_DIR "/sheets/black.prn";
    resources.sheetColor = VORL_SOURCE_DATA_DIR "/sheets/color.prn";
    return resources;
}

Driven drive(OutputKind kind) {
    const std::unique_ptr<vorl::host::Plugin> plugin = vorl::test::loadPlugin();
    vorl::host::Session session(*plugin);
    Error error;
    EXPECT_TRUE(session.start(0, shipped(), &error)) << error.message;
    LastButton chooser;
    vorl::host::Observer observer;
    sent.clear();
    vorl::test::CallbackOutput output(record, kind);
    vorl::host::JobState job;
    job.attach(&output);
    Driven run;
    run.ended = vorl::host::driveWizard(session, *session.find("head-alignment"), chooser, observer, job, kind,
                                        &run.outcome, &run.error);
    run.bytes = sent;
    return run;
}

bool hasStandIn(const std::string &bytes) { return bytes.find(" SHEET DATA - stand-in") != std::string::npos; }

TEST(WizardRun, StandInSheetsNeverReachAPrinter) {
    const Driven printer = drive(OutputKind::printer);
    EXPECT_TRUE(printer.outcome.horizontalsWithheld);
    EXPECT_EQ(printer.outcome.status, STATUS_CANCEL);
    EXPECT_FALSE(hasStandIn(printer.bytes));
    // Only the vertical sheet and its settings were sent.
    EXPECT_EQ(std::count_if(printer.outcome.jobBytes.begin(), printer.outcome.jobBytes.end(),
                            [](uint64_t n) { return n > 0; }),
              2);

    for (const OutputKind kind : {OutputKind::virtualPrinter, OutputKind::file}) {
        const Driven other = drive(kind);
        EXPECT_FALSE(other.outcome.horizontalsWithheld);
        EXPECT_EQ(other.outcome.status, STATUS_FINISH);
        EXPECT_TRUE(hasStandIn(other.bytes));
    }
}

TEST(WizardRun, RehearsalMeasuresTheJobsOfTheRun) {
    const std::unique_ptr<vorl::host::Plugin> plugin = vorl::test::loadPlugin();
    vorl::host::Session session(*plugin);
    Error error;
    ASSERT_TRUE(session.start(0, shipped(), &error)) << error.message;
    LastButton chooser;
    vorl::host::Outcome rehearsed;
    ASSERT_TRUE(vorl::host::rehearseWizard(session, *session.find("head-alignment"), chooser,
                                           OutputKind::virtualPrinter, &rehearsed, &error));
    const Driven run = drive(OutputKind::virtualPrinter);
    EXPECT_EQ(rehearsed.jobBytes, run.outcome.jobBytes);
    uint64_t total = 0;
    for (uint64_t job : run.outcome.jobBytes) total += job;
    EXPECT_EQ(total, run.bytes.size());
}

// Clicks the buttons of the given labels, one a page.
class Buttons : public vorl::host::Chooser {
public:
    explicit Buttons(std::vector<std::string> labels) : labels_(std::move(labels)) {}
    std::optional<Choice> choose(const PageAt &at, Error *error) override {
        Choice choice = vorl::host::currentChoice(*at.page);
        if (next_ < labels_.size()) {
            for (int32_t i = 0; i < at.page->buttonCount; ++i) {
                if (at.page->buttons[i].label == labels_[next_]) {
                    choice.button = i;
                    ++next_;
                    return choice;
                }
            }
        }
        vorl::host::fail(error, vorl::host::ErrorKind::usage, "no such button");
        return std::nullopt;
    }

private:
    std::vector<std::string> labels_;
    size_t next_ = 0;
};

// A run whose command finished and handed over, and whose follow-up was
// cancelled before it sent anything, has done what was asked.
TEST(WizardRun, FollowUpCancelledBeforeItSentAnything) {
    struct Case {
        const char *start;
        std::vector<std::string> buttons;
        bool done;
        std::vector<int32_t> handedOver;
    };
    const Case cases[] = {
        {"head-cleaning", {"Start", "Print Nozzle Check Pattern", "Cancel"}, true, {2}},
        {"nozzle-check", {"Print", "Clean", "Cancel"}, true, {1}},
        {"nozzle-check", {"Print", "Clean", "Start", "Print Nozzle Check Pattern", "Cancel"}, true, {1, 2}},
        {"nozzle-check", {"Cancel"}, false, {}},
        {"head-cleaning", {"Start", "Print Nozzle Check Pattern", "Print", "Finish"}, false, {2}},
    };
    const std::unique_ptr<vorl::host::Plugin> plugin = vorl::test::loadPlugin();
    vorl::host::Session session(*plugin);
    Error error;
    ASSERT_TRUE(session.start(0, shipped(), &error)) << error.message;
    for (const Case &c : cases) {
        Buttons chooser(c.buttons);
        vorl::host::Outcome outcome;
        ASSERT_TRUE(vorl::host::rehearseWizard(session, *session.find(c.start), chooser, OutputKind::virtualPrinter,
                                               &outcome, &error))
            << c.start << ": " << error.message;
        EXPECT_EQ(vorl::host::doneBeforeHandOver(outcome), c.done) << c.start << ", " << c.buttons.size();
        EXPECT_EQ(outcome.handedOver, c.handedOver) << c.start << ", " << c.buttons.size();
    }
}

TEST(WizardRun, StopBeforeAPageSendsNothing) {
    vorl::host::requestStop();
    const Driven run = drive(OutputKind::printer);
    vorl::host::clearStopRequest();
    ASSERT_FALSE(run.ended);
    EXPECT_EQ(run.error.kind, vorl::host::ErrorKind::cancelled);
    EXPECT_EQ(run.error.message, "stopped between pages; nothing was sent");
    EXPECT_TRUE(run.bytes.empty());
}

}  // namespace
