// The toolkit's driver keeps its printer-safety rules for any host that calls
// it, whatever the host's chooser wants: stand-in sheet data never goes to
// an output of kind printer, a stop asked for before a page sends nothing,
// a rehearsal takes the same path and measures the same jobs as the run, and
// every page starts at its own defaults whatever an earlier run wrote.
#include <gtest/gtest.h>

#include <cstdlib>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "hostlib/session/host_services.h"
#include "hostlib/run/job_state.h"
#include "hostlib/outputs/printer_output.h"
#include "hostlib/session/resources.h"
#include "hostlib/session/session.h"
#include "hostlib/core/stop_request.h"
#include "hostlib/text/decode.h"
#include "tests/support/callback_output.h"
#include "tests/support/shipped_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_host.h"
#include "hostlib/run/wizard_run.h"

namespace {

using vorl::host::Choice;
using vorl::host::Error;
using vorl::host::OutputRole;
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

Driven drive(OutputRole kind) {
    vorl::test::ShippedSession shipped;
    vorl::host::Session &session = shipped.session;
    Error error;
    EXPECT_TRUE(shipped.start(&error)) << error.message;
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
    const Driven printer = drive(OutputRole::printer);
    EXPECT_TRUE(printer.outcome.horizontalsWithheld);
    EXPECT_EQ(printer.outcome.status, STATUS_CANCEL);
    EXPECT_FALSE(hasStandIn(printer.bytes));
    // Only the vertical sheet and its settings were sent.
    EXPECT_EQ(std::count_if(printer.outcome.jobBytes.begin(), printer.outcome.jobBytes.end(),
                            [](uint64_t n) { return n > 0; }),
              2);

    for (const OutputRole kind : {OutputRole::virtualPrinter, OutputRole::file}) {
        const Driven other = drive(kind);
        EXPECT_FALSE(other.outcome.horizontalsWithheld);
        EXPECT_EQ(other.outcome.status, STATUS_FINISH);
        EXPECT_TRUE(hasStandIn(other.bytes));
    }
}

// A buffered output, as the program's are, keeping what it passes on.
class Capture : public vorl::host::PrinterOutput {
public:
    Capture() : PrinterOutput("the capture", OutputRole::virtualPrinter) {}
    std::string bytes;

protected:
    int32_t send(const uint8_t *data, size_t length) override {
        bytes.append(reinterpret_cast<const char *>(data), length);
        accepted(static_cast<int32_t>(length));
        return static_cast<int32_t>(length);
    }
};

// LastButton, measuring each click before it is performed, as a host that
// asks at a prompt does.
class MeasuringChooser : public LastButton {
public:
    explicit MeasuringChooser(vorl::host::Session &session) : session_(session) {}
    std::optional<Choice> choose(const PageAt &at, Error *error) override {
        std::optional<Choice> choice = LastButton::choose(at, error);
        measured.push_back(vorl::host::measureClick(session_, *at.page, *choice));
        return choice;
    }
    std::vector<uint64_t> measured;

private:
    vorl::host::Session &session_;
};

// The rehearsal and the measured clicks read no sheet, yet give every job's
// size as the run sends it: sheets of odd sizes, empty, on both sides of the
// 64 KiB buffers, and missing.
TEST(WizardRun, RehearsalAndMeasuredClicksGiveTheSizeOfEveryJob) {
    struct Case {
        int64_t black;  // sheet sizes; -1: no such file, -2: the shipped one
        int64_t color;
    };
    const Case cases[] = {{-2, -2}, {0, 0}, {1, 511}, {512, 513}, {65535, 65537}, {300001, 1}, {-1, 1000}};
    const std::unique_ptr<vorl::host::Plugin> plugin = vorl::test::loadPlugin();
    vorl::test::TempDir dir;
    for (const Case &c : cases) {
        const std::string name = std::to_string(c.black) + "/" + std::to_string(c.color);
        vorl::host::Resources resources = vorl::test::shippedResources();
        for (const auto &[size, path] :
             {std::pair{c.black, &resources.sheetBlack}, std::pair{c.color, &resources.sheetColor}}) {
            if (size == -2) continue;
            *path = dir / (path == &resources.sheetBlack ? "black.prn" : "color.prn");
            ::unlink(path->c_str());
            if (size >= 0) std::ofstream(*path, std::ios::binary) << std::string(static_cast<size_t>(size), 'k');
        }
        vorl::host::Session session(*plugin);
        Error error;
        ASSERT_TRUE(session.start(0, resources, &error)) << error.message;

        // Each sheet is counted whole at its first read, not served.
        uint64_t sheets = 0;
        for (const std::string *path : {&resources.sheetBlack, &resources.sheetColor}) {
            std::error_code missing;
            const uintmax_t size = std::filesystem::file_size(*path, missing);
            sheets += missing ? 0 : size;
        }
        LastButton chooser;
        vorl::host::Outcome rehearsed;
        const uint64_t reads = vorl::host::resourceReadCalls();
        const uint64_t skipped = vorl::host::skippedResourceBytes();
        ASSERT_TRUE(vorl::host::rehearseWizard(session, *session.find("head-alignment"), chooser,
                                               OutputRole::virtualPrinter, &rehearsed, &error))
            << error.message;
        EXPECT_EQ(vorl::host::resourceReadCalls(), reads) << name;
        EXPECT_EQ(vorl::host::skippedResourceBytes() - skipped, sheets) << name;

        MeasuringChooser measuring(session);
        Capture output;
        vorl::host::JobState job;
        job.attach(&output);
        vorl::host::Observer observer;
        vorl::host::Outcome run;
        ASSERT_TRUE(vorl::host::driveWizard(session, *session.find("head-alignment"), measuring, observer, job,
                                            OutputRole::virtualPrinter, &run, &error))
            << error.message;
        EXPECT_EQ(run.status, STATUS_FINISH) << name;
        EXPECT_EQ(rehearsed.jobBytes, run.jobBytes) << name;
        EXPECT_EQ(measuring.measured, run.jobBytes) << name;
        uint64_t total = 0;
        for (uint64_t bytes : run.jobBytes) total += bytes;
        EXPECT_EQ(total, output.bytes.size()) << name;
        EXPECT_EQ(output.delivered(), output.bytes.size()) << name;
    }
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
    vorl::test::ShippedSession shipped;
    vorl::host::Session &session = shipped.session;
    Error error;
    ASSERT_TRUE(shipped.start(&error)) << error.message;
    for (const Case &c : cases) {
        Buttons chooser(c.buttons);
        vorl::host::Outcome outcome;
        ASSERT_TRUE(vorl::host::rehearseWizard(session, *session.find(c.start), chooser, OutputRole::virtualPrinter,
                                               &outcome, &error))
            << c.start << ": " << error.message;
        EXPECT_EQ(vorl::host::doneBeforeHandOver(outcome), c.done) << c.start << ", " << c.buttons.size();
        EXPECT_EQ(outcome.handedOver, c.handedOver) << c.start << ", " << c.buttons.size();
    }
}

TEST(WizardRun, StopBeforeAPageSendsNothing) {
    vorl::host::requestStop();
    const Driven run = drive(OutputRole::printer);
    vorl::host::clearStopRequest();
    ASSERT_FALSE(run.ended);
    EXPECT_EQ(run.error.kind, vorl::host::ErrorKind::cancelled);
    EXPECT_EQ(run.error.message, "stopped between pages; nothing was sent");
    EXPECT_TRUE(run.bytes.empty());
}

// Clicks the buttons of the given labels, one a page, after writing what a
// person may change on the way: the last radio button, and every picker at
// the value given for that page (0: left as shown). What each page showed is
// kept, as the observer saw it.
class Changing : public vorl::host::Chooser, public vorl::host::Observer {
public:
    struct Step {
        std::string button;
        int32_t pickers = 7;
    };
    explicit Changing(std::vector<Step> steps) : steps_(std::move(steps)) {}

    void page(const PageAt &at) override {
        const Parameter &page = *at.page;
        std::vector<int32_t> state{page.selectedButton};
        if (page.radioButtonCount > 0) state.push_back(page.selectedRadioButton);
        for (int32_t i = 0; i < page.pickerCount; ++i) state.push_back(page.pickers[i].value);
        shown.push_back(std::move(state));
    }

    std::optional<Choice> choose(const PageAt &at, Error *error) override {
        Choice choice = vorl::host::currentChoice(*at.page);
        if (next_ == steps_.size()) {
            vorl::host::fail(error, vorl::host::ErrorKind::usage, "no step left");
            return std::nullopt;
        }
        const Step &step = steps_[next_++];
        if (at.page->radioButtonCount > 0) choice.radio = at.page->radioButtonCount - 1;
        for (int32_t &value : choice.pickers) value = step.pickers != 0 ? step.pickers : value;
        for (int32_t i = 0; i < at.page->buttonCount; ++i) {
            if (at.page->buttons[i].label == step.button) {
                choice.button = i;
                return choice;
            }
        }
        vorl::host::fail(error, vorl::host::ErrorKind::usage, "no button " + step.button);
        return std::nullopt;
    }

    // Per page shown: its button, its radio button (where it has radio
    // buttons) and its picker values.
    std::vector<std::vector<int32_t>> shown;

private:
    std::vector<Changing::Step> steps_;
    size_t next_ = 0;
};

struct DefaultsRun {
    std::vector<std::vector<int32_t>> shown;
    std::string bytes;
};

DefaultsRun runChanging(vorl::host::Session &session, const char *command, std::vector<Changing::Step> steps) {
    Changing changing(std::move(steps));
    sent.clear();
    vorl::test::CallbackOutput output(record, OutputRole::virtualPrinter);
    vorl::host::JobState job;
    job.attach(&output);
    vorl::host::Outcome outcome;
    Error error;
    EXPECT_TRUE(vorl::host::driveWizard(session, *session.find(command), changing, changing, job,
                                        OutputRole::virtualPrinter, &outcome, &error))
        << command << ": " << error.message;
    EXPECT_EQ(outcome.status, STATUS_FINISH) << command;
    return {changing.shown, sent};
}

// The plug-in keeps what a host writes into its page records; a run that
// clicked Start, chose Black Only and moved every picker must not make those
// the next run's defaults, nor may a page shown again in the same run
// (Realignment) keep what was chosen on it before. The pages of a first run
// in this process are at their load values: Cancel on the cleaning, the first
// radio button, every picker at its defaultValue.
TEST(WizardRun, EveryPageStartsAtItsDefaults) {
    // The jobs carry the time: one clock for both runs, so that a second
    // passing between them does not make their bytes differ.
    ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    vorl::test::ShippedSession shipped;
    vorl::host::Session &session = shipped.session;
    Error error;
    ASSERT_TRUE(shipped.start(&error)) << error.message;
    struct Case {
        const char *command;
        std::vector<Changing::Step> steps;
        std::vector<std::vector<int32_t>> firstPages;  // the first pages' load values, spelled out
    };
    const Case cases[] = {
        {"nozzle-check", {{"Print"}, {"Finish"}}, {{0}, {0}}},
        {"head-cleaning", {{"Start"}, {"Finish"}}, {{0, 0}, {0}}},
        {"head-alignment",
         {{"Next >"},
          {"Print"},
          {"Realignment"},
          {"Print"},
          {"Next >", 2},
          {"Print"},
          {"Next >", 6},
          {"Print"},
          {"Finish", 1}},
         {{1}, {2}, {2, 4, 4, 4, 4, 4}, {2}, {2, 4, 4, 4, 4, 4}, {2}, {2, 4}, {1}, {2, 4}}},
    };
    for (const Case &c : cases) {
        const DefaultsRun first = runChanging(session, c.command, c.steps);
        EXPECT_EQ(first.shown, c.firstPages) << c.command;
        const DefaultsRun second = runChanging(session, c.command, c.steps);
        EXPECT_EQ(second.shown, first.shown) << c.command;
        // The same choices, the same bytes.
        EXPECT_EQ(second.bytes, first.bytes) << c.command;
    }
    // A session started again (a language switch) keeps the defaults.
    ASSERT_TRUE(shipped.start(&error)) << error.message;
    EXPECT_EQ(runChanging(session, "head-cleaning", {{"Start"}, {"Finish"}}).shown, cases[1].firstPages);
    ::unsetenv("SOURCE_DATE_EPOCH");
}

// The black and the color reading share one picker record: the color page
// accepted at its default after a black reading of 6 stores no correction.
TEST(WizardRun, ColorReadingAtItsDefaultStoresNoCorrection) {
    vorl::test::ShippedSession shipped;
    vorl::host::Session &session = shipped.session;
    Error error;
    ASSERT_TRUE(shipped.start(&error)) << error.message;
    const DefaultsRun run = runChanging(session, "head-alignment",
                                        {{"Next >"}, {"Skip >>"}, {"Print"}, {"Next >", 6}, {"Print"}, {"Finish", 0}});
    std::vector<std::string> settings;
    const auto *bytes = reinterpret_cast<const uint8_t *>(run.bytes.data());
    for (const vorl::host::decode::Entry &entry : vorl::host::decode::decode({bytes, run.bytes.size()}).entries) {
        if (entry.meaning.find("horizontal") != std::string::npos) settings.push_back(entry.meaning);
    }
    EXPECT_EQ(settings,
              (std::vector<std::string>{"black horizontal, adjustment +2", "color horizontal, adjustment +0"}));
}

}  // namespace
