// The check before paper or ink is spent: which statuses speak against a
// page or a cleaning, what each request spends, and how a run answers
// (asked, refused, warned), when it reads the status and what it keeps for
// the history.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostlib/outputs/output_kind.h"
#include "hostlib/run/maintenance.h"
#include "hostlib/run/status_check.h"

namespace {

using vorl::host::Error;
using vorl::host::ErrorKind;
using vorl::host::LevelMeaning;
using vorl::host::PrinterState;
using vorl::host::PrinterStatus;
using vorl::host::Spend;
using vorl::host::StatusRule;
using vorl::host::Supply;

// Without a low level of its own a supply counts as low at 10%, as the cases below show: 10 is
// low, 11 is not. A level given in low replaces that limit.
Supply ink(const char *name, int level, LevelMeaning meaning = LevelMeaning::percent, std::optional<int> low = {}) {
    Supply supply;
    supply.name = name;
    supply.level = level;
    supply.meaning = meaning;
    supply.lowLevel = low;
    return supply;
}

// A printer nothing speaks against: idle, accepting jobs, no reasons. Each case adds its own
// trouble, so an objection can come from nowhere else.
PrinterStatus idle(std::vector<std::string> reasons = {}, std::vector<Supply> supplies = {}) {
    PrinterStatus status;
    status.source = vorl::host::StatusSource::cups;
    status.state = PrinterState::idle;
    status.accepting = true;
    status.reasons = std::move(reasons);
    status.supplies = std::move(supplies);
    return status;
}

TEST(StatusCheck, WhatSpeaksAgainstAPageOrACleaning) {
    PrinterStatus stopped = idle();
    stopped.state = PrinterState::stopped;
    PrinterStatus refusing = idle();
    refusing.accepting = false;
    const struct {
        const char *what;
        PrinterStatus status;
        // Several objections stand in one text, each a sentence, with a blank between them; the
        // usblp case has three.
        std::string paper;  // the objection before a page, "" for none
        std::string ink;    // before a cleaning
    } cases[] = {
        {"idle, inks fine", idle({}, {ink("Black", 81), ink("Cyan", 11)}), "", ""},
        {"out of paper", idle({"media-empty-error"}), "The printer is out of paper.", ""},
        {"paper needed, a report", idle({"media-needed-report"}), "The printer is out of paper.", ""},
        {"door", idle({"door-open-warning"}), "A door or cover of the printer is open.", ""},
        {"cover", idle({"cover-open"}), "A door or cover of the printer is open.", ""},
        {"off-line", idle({"offline-report"}), "The printer is off-line.", ""},
        {"stopped and paused: said once",
         [&] {
             // Works on a copy, so the plain stopped status stays as it is. Both the state and the
             // reason "paused" say the printer has halted, yet only one sentence may come out.
             PrinterStatus s = stopped;
             s.reasons = {"paused"};
             return s;
         }(),
         "The printer is stopped.", ""},
        {"not accepting", refusing, "The printer is not accepting jobs.", ""},
        {"usblp paper out and off-line",
         vorl::host::statusFromLpStatus(vorl::host::kLpPaperOut | vorl::host::kLpNoError),
         "The printer is stopped. The printer is out of paper. The printer is off-line.", ""},
        {"a keyword that only looks alike", idle({"media-empty-ish-error", "x-door-open"}), "", ""},
        {"cyan at 4%", idle({}, {ink("Black", 81), ink("Cyan", 4)}), "", "A cleaning uses ink; Cyan is at 4%."},
        {"at the low level of 10% itself", idle({}, {ink("Cyan", 10)}), "", "A cleaning uses ink; Cyan is at 10%."},
        {"its own low level",
         idle({}, {ink("Cyan", 20, LevelMeaning::percent, 25), ink("Black", 8, LevelMeaning::percent, 5)}), "",
         "A cleaning uses ink; Cyan is at 20%."},
        {"empty", idle({}, {ink("Black", 0)}), "", "A cleaning uses ink; Black is empty."},
        {"special levels are not low",
         idle({}, {ink("Black", 0, LevelMeaning::someRemaining), ink("Cyan", 0, LevelMeaning::unknown)}), "", ""},
        {"the reason alone", idle({"marker-supply-low-report"}), "",
         "A cleaning uses ink; the printer reports an ink low."},
        {"toner empty", idle({"toner-empty-error"}), "", "A cleaning uses ink; the printer reports an ink empty."},
        {"a supply named says it for the reason", idle({"marker-supply-low-warning"}, {ink("Magenta", 3)}), "",
         "A cleaning uses ink; Magenta is at 3%."},
        {"a name with control bytes is shown as text", idle({}, {ink("Cy\x1b[2Jan", 2)}), "",
         "A cleaning uses ink; Cy\\e[2Jan is at 2%."},
    };
    // Each status is put to all three kinds of spending, so a case also proves what must stay
    // silent: an open door says nothing against a cleaning, and a low ink nothing against a page.
    // Own limits are traced the same way: Cyan at 20 is low against its 25, while Black at 8 is
    // fine against its 5.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(vorl::host::statusObjection(c.status, Spend::paper), c.paper);
        EXPECT_EQ(vorl::host::statusObjection(c.status, Spend::ink), c.ink);
        EXPECT_EQ(vorl::host::statusObjection(c.status, Spend::nothing), "");
    }
}

TEST(StatusCheck, WhatEachRequestSpends) {
    Error error;
    const struct {
        // Optional because the builders that take an Error can refuse their arguments; the ASSERT
        // below keeps an empty one from being dereferenced.
        std::optional<vorl::host::MaintenanceRequest> request;
        Spend spend;
    } cases[] = {
        {vorl::host::cleanRequest("black"), Spend::ink},
        {vorl::host::nozzleCheckRequest(), Spend::paper},
        {vorl::host::alignmentSheetRequest("1", &error), Spend::paper},
        {vorl::host::alignmentSheetRequest("3", &error), Spend::paper},
        {vorl::host::setAlignmentRequest("2", {"4"}, &error), Spend::nothing},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(c.request) << error.message;
        // Goes through the plan, as planSpend judges what is planned and not the request itself.
        EXPECT_EQ(vorl::host::planSpend(vorl::host::planMaintenance(*c.request)), c.spend)
            << vorl::host::describe(*c.request);
    }
}

// A check on a FIFO printer whose status the test gives.
struct Checked {
    // The constructor runs the outer lambda at once, but the reader and the warning sink inside it
    // keep this and run later. check is declared before the members they use, so neither may be
    // called while check is being constructed, and a Checked must not be copied or moved
    // afterwards.
    explicit Checked(StatusRule rule, std::vector<std::optional<PrinterStatus>> readings)
        : check({vorl::host::outputKindNamed("fifo"), "/run/printer", "", "", ""},
                [&] {
                    vorl::host::StatusSettings settings;
                    settings.rule = rule;
                    // Hands out the given readings in order, one a call. Past the end of the list,
                    // or at an empty entry, the reading fails with "no scheduler". With two
                    // readings a third call fails.
                    settings.read = [this](const vorl::host::OutputTarget &, Error *error) {
                        // this-> is needed because the constructor's parameter has the same name,
                        // and it has been moved from by the time this runs.
                        const std::optional<PrinterStatus> next =
                            reads < this->readings.size() ? this->readings[reads] : std::optional<PrinterStatus>();
                        // Counted for failed readings too, so a test can tell how often the
                        // printer was asked.
                        ++reads;
                        if (!next) vorl::host::fail(error, ErrorKind::printer, "no scheduler");
                        return next;
                    };
                    settings.warnings = [this](std::string_view line) { warnings.emplace_back(line); };
                    return settings;
                }()),
          readings(std::move(readings)) {}

    // Plays one job of a run: the status is read, then the job is put to the check, with answer as
    // the person's reply to any question. The result is true to send, false when the person said
    // no, and empty when the check refused.
    std::optional<bool> allow(Spend spend, std::optional<bool> answer = true) {
        Error error;
        check.read([this](const std::string &line) { notices.push_back(line); }, &error);
        const std::optional<bool> send = check.allow(
            spend,
            [&](const std::string &question, Error *) {
                questions.push_back(question);
                return answer;
            },
            [this](const std::string &line) { notices.push_back(line); }, &error);
        // Tests for an empty optional, not for false: a no from the person is an answer and leaves
        // refusal untouched.
        if (!send) refusal = error;
        return send;
    }

    // Kept across calls of allow, so what the check remembers from one job to the next can be
    // tested.
    vorl::host::StatusCheck check;
    std::vector<std::optional<PrinterStatus>> readings;
    size_t reads = 0;
    std::vector<std::string> questions, notices, warnings;
    Error refusal;
};

TEST(StatusCheck, ARunAsksRefusesOrWarns) {
    const PrinterStatus paperOut = idle({"media-empty-error"});
    {
        SCOPED_TRACE("ask: a yes is not asked again, a new objection is");
        // The first job asks about the paper and gets a yes. The second meets the same objection
        // and goes through unasked. The third reads an open door, asks again and gets a no, so
        // three jobs make two questions.
        Checked run(StatusRule::ask, {paperOut, paperOut, idle({"door-open"})});
        EXPECT_EQ(run.allow(Spend::paper), true);
        EXPECT_EQ(run.allow(Spend::paper), true);
        EXPECT_EQ(run.allow(Spend::paper, false), false);
        EXPECT_EQ(run.questions, (std::vector<std::string>{"The printer is out of paper.",
                                                           "A door or cover of the printer is open."}));
    }
    {
        SCOPED_TRACE("refuse");
        Checked run(StatusRule::refuse, {paperOut});
        EXPECT_EQ(run.allow(Spend::paper), std::nullopt);
        EXPECT_EQ(run.refusal.kind, ErrorKind::printerStatus);
        EXPECT_NE(run.refusal.message.find("out of paper"), std::string::npos);
        // The message must also tell the person how to send the job all the same.
        EXPECT_NE(run.refusal.message.find("--ignore-status"), std::string::npos);
        EXPECT_TRUE(run.questions.empty());
    }
    {
        SCOPED_TRACE("warn, once");
        // Two jobs with the same objection, both sent, but a single warning.
        Checked run(StatusRule::warn, {paperOut, paperOut});
        EXPECT_EQ(run.allow(Spend::paper), true);
        EXPECT_EQ(run.allow(Spend::paper), true);
        EXPECT_EQ(run.warnings, (std::vector<std::string>{"The printer is out of paper. Sent anyway."}));
    }
    {
        SCOPED_TRACE("what spends nothing is never held back");
        Checked run(StatusRule::refuse, {paperOut});
        EXPECT_EQ(run.allow(Spend::nothing), true);
        // Being out of paper does not speak against a cleaning, so even the refusing rule lets it
        // go.
        EXPECT_EQ(run.allow(Spend::ink), true);
    }
}

TEST(StatusCheck, AStatusThatCannotBeReadIsANoteAndNeverHoldsAJobBack) {
    // The strictest rule is used on purpose: if a failed reading counted as an objection, both
    // jobs would be refused.
    Checked run(StatusRule::refuse, {std::nullopt, std::nullopt});
    EXPECT_EQ(run.allow(Spend::paper), true);
    EXPECT_EQ(run.allow(Spend::ink), true);
    ASSERT_EQ(run.notices.size(), 1U);  // said once
    EXPECT_NE(run.notices[0].find("no scheduler"), std::string::npos);
    // And not asked again: a printer on the network that answers nothing
    // costs its time limit once in a run, not before every job.
    EXPECT_EQ(run.reads, 1U);
    // A reading that says nothing (a device the run holds open) keeps the one before.
    PrinterStatus busy;
    // Only the source and a note are set; there is no reason or supply in it from which an
    // objection could come.
    busy.source = vorl::host::StatusSource::usblp;
    busy.notes = {"in use"};
    Checked held(StatusRule::refuse, {idle({"media-empty-error"}), busy});
    // Takes the first reading, out of paper. The read inside allow then gets the busy one, and the
    // job is still refused, on the strength of the first.
    held.check.read({}, nullptr);
    EXPECT_EQ(held.allow(Spend::paper), std::nullopt);
    // Unlike a failed reading, one that says nothing does not end the asking.
    EXPECT_EQ(held.reads, 2U);
}

TEST(StatusCheck, KeepsTheLevelsReadBeforeACleaning) {
    // Black and Cyan are above the low limit, so the refusing rule lets the cleaning through.
    // Light has no known level, and its 0 must not be kept as if it were one.
    PrinterStatus status = idle({}, {ink("Black", 81), ink("Cyan", 40), ink("Light", 0, LevelMeaning::unknown)});
    Checked run(StatusRule::refuse, {status, idle()});
    EXPECT_EQ(run.allow(Spend::ink), true);
    EXPECT_EQ(run.check.levelsBeforeCleaning(), (std::vector<vorl::host::SupplyLevel>{{"Black", 81}, {"Cyan", 40}}));
    // Not a cleaning: the levels before the cleaning stay.
    EXPECT_EQ(run.allow(Spend::paper), true);
    // The second reading has no supplies, so had the page recorded its levels too, the list would
    // now be empty.
    EXPECT_EQ(run.check.levelsBeforeCleaning().size(), 2U);
}

TEST(StatusCheck, FilesAreNotChecked) {
    for (const char *kind : {"file", "discard"}) {
        vorl::host::StatusSettings settings;
        int reads = 0;
        // Reports a printer out of paper, which would speak against the page if the check ever
        // looked.
        settings.read = [&reads](const vorl::host::OutputTarget &, Error *) {
            ++reads;
            return std::optional<PrinterStatus>(idle({"media-empty-error"}));
        };
        vorl::host::StatusCheck check({vorl::host::outputKindNamed(kind), "job.prn", "", "", ""}, settings);
        EXPECT_FALSE(check.applies()) << kind;
        EXPECT_TRUE(check.read({}, nullptr));
        // The callbacks are empty: for a file there is nothing to ask or note, so the answer is a
        // plain yes.
        EXPECT_EQ(check.allow(Spend::paper, {}, {}, nullptr), true);
        EXPECT_EQ(reads, 0) << kind;
    }
    // The filter writes to standard output for its queue: the queue is read.
    vorl::host::StatusSettings forQueue;
    // settings.printer names the queue whose status counts when the output itself is not a
    // printer. The file and discard cases above leave it unset.
    forQueue.printer = vorl::host::OutputTarget{vorl::host::outputKindNamed("cups"), "office", "", "", ""};
    EXPECT_TRUE(vorl::host::StatusCheck({vorl::host::outputKindNamed("stdout"), "-", "", "", ""}, forQueue).applies());
}

}  // namespace
