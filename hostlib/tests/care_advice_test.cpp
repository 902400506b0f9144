// The care rule read from histories, per printer: what counts as a cleaning
// and as a nozzle check of the same printer, which outputs are printers at
// all, the 24-hour window (and lines from the future), the two thresholds,
// the wording after what happened, and the decision a host carries out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "hostlib/outputs/output_kind.h"
#include "hostlib/run/care_advice.h"
#include "tests/support/temp_dir.h"

namespace {

using vorl::host::CareCounts;
using vorl::host::CareStep;
using vorl::host::HistoryEntry;
using namespace std::chrono_literals;

const auto kNow = std::chrono::system_clock::from_time_t(1205589909);
const std::string kA = "device:/dev/usb/lp0";
const std::string kB = "cups:office";

// Jobs `spacing` apart, the last one `spacing` before now. Upper case on
// printer A, lower case on B: "C"/"c" a cleaning, "N"/"n" a check whose
// pattern was still bad, "G"/"g" a good one; "F" a cleaning sent to a file,
// "V" on the virtual printer, "0" a cleaning cancelled before any byte, "A"
// an alignment, "O" a one-shot nozzle check, "K" a one-shot cleaning.
std::vector<HistoryEntry> history(const std::string &jobs, std::chrono::seconds spacing = 10min) {
    std::vector<HistoryEntry> entries;
    auto time = kNow - spacing * static_cast<int>(jobs.size());
    for (const char job : jobs) {
        HistoryEntry e;
        e.time = time;
        e.host = "vorl";
        e.command = "head-cleaning";
        e.output = "/dev/usb/lp0";
        e.bytes = 4096;
        e.printer = std::islower(job) ? kB : kA;
        const char upper = static_cast<char>(std::toupper(job));
        if (upper == 'N' || upper == 'G' || upper == 'O') e.command = "nozzle-check";
        if (upper == 'G') e.choices = vorl::host::kPatternGood;
        if (job == 'K') e.command = "clean";
        if (job == 'F') e.output = "job.prn", e.printer = "";
        if (job == 'V') e.output = vorl::host::kVirtualPrinter, e.printer = "";
        if (job == '0') e.bytes = 0;
        if (job == 'A') e.command = "head-alignment";
        entries.push_back(e);
        time += spacing;
    }
    return entries;
}

struct CountCase {
    const char *title;
    std::string jobs;
    int withoutCheck;
    int withoutBetter;
    std::chrono::seconds spacing = 10min;
};

void PrintTo(const CountCase &c, std::ostream *out) { *out << c.title; }

class Counts : public ::testing::TestWithParam<CountCase> {};

// Counted for printer A.
TEST_P(Counts, OfPrinterA) {
    const CountCase &c = GetParam();
    const CareCounts counts = vorl::host::countCare(history(c.jobs, c.spacing), kA, kNow);
    EXPECT_EQ(counts.withoutCheck, c.withoutCheck);
    EXPECT_EQ(counts.withoutBetter, c.withoutBetter);
}

INSTANTIATE_TEST_SUITE_P(
    Histories, Counts,
    ::testing::Values(CountCase{"Nothing", "", 0, 0}, CountCase{"TwoCleanings", "CC", 2, 2},
                      CountCase{"OneShotCleaningsCount", "KC", 2, 2}, CountCase{"CheckBetween", "CNC", 1, 2},
                      CountCase{"OneShotCheckIsACheck", "CCOC", 1, 3}, CountCase{"AlignmentIsNoCheck", "CAC", 2, 2},
                      CountCase{"NotPrintersAndEmptyDoNotCount", "CFV0", 1, 1},
                      CountCase{"OlderThanADay", "CC", 1, 1, 13h}, CountCase{"GoodCheckStartsAgain", "CNCNCGC", 1, 1},
                      // Printer B's jobs neither add to A nor reset it.
                      CountCase{"BCleaningsAreNotA", "ccC", 1, 1}, CountCase{"BChecksDoNotResetA", "CCngC", 3, 3}));

TEST(Counts, ThePrinterOfEachJob) {
    // Two cleanings on A do not make B's first the third.
    EXPECT_EQ(vorl::host::countCare(history("CC"), kB, kNow).withoutCheck, 0);
    // Without a printer nothing counts.
    EXPECT_EQ(vorl::host::countCare(history("CCC"), "", kNow).withoutBetter, 0);
    // A line dated in the future (a clock set wrong) counts for nothing.
    std::vector<HistoryEntry> future = history("CC");
    for (HistoryEntry &entry : future) entry.time += 1h;
    EXPECT_EQ(vorl::host::countCare(future, kA, kNow).withoutCheck, 0);
}

// Lines from before the PRINTER field count for the printer their OUTPUT
// names, if it names one by itself.
TEST(Counts, OldLinesCountForTheDeviceOrQueueTheyName) {
    const std::pair<const char *, std::string> cases[] = {
        {"/dev/usb/lp0", "device:/dev/usb/lp0"},
        {"cups:office", "cups:office"},
        {"/dev/null", ""},
        {"/home/me/job.prn", ""},  // a file, or a FIFO: it cannot be told now
        {"-", ""},
    };
    for (const auto &[output, printer] : cases) {
        HistoryEntry old;
        old.output = output;
        old.printer.reset();
        EXPECT_EQ(vorl::host::printerOf(old), printer) << output;
    }
}

TEST(Counts, ARunAddsOnTopOfTheHistory) {
    const std::vector<HistoryEntry> before = history("CNC");
    const std::vector<HistoryEntry> run = history("CNCGCC");
    for (size_t end = 0; end <= run.size(); ++end) {
        std::vector<HistoryEntry> all = before;
        const std::vector<HistoryEntry> added(run.begin(), run.begin() + static_cast<long>(end));
        all.insert(all.end(), added.begin(), added.end());
        for (HistoryEntry &entry : all) entry.time = kNow - 1min;
        const CareCounts whole = vorl::host::countCare(all, kA, kNow);
        const CareCounts onTop = vorl::host::afterEntries(vorl::host::countCare(before, kA, kNow), added);
        EXPECT_EQ(onTop.withoutCheck, whole.withoutCheck) << end;
        EXPECT_EQ(onTop.withoutBetter, whole.withoutBetter) << end;
    }
}

struct DecisionCase {
    const char *title;
    std::string jobs;
    const char *says;  // a part of the message; null: nothing is said
    bool rest;
};

void PrintTo(const DecisionCase &c, std::ostream *out) { *out << c.title; }

class Decision : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(Decision, BeforeCleaning) {
    const DecisionCase &c = GetParam();
    const CareCounts counts = vorl::host::countCare(history(c.jobs), kA, kNow);
    for (const bool person : {true, false}) {
        const vorl::host::CareDecision decision = vorl::host::decideCare(counts, person);
        EXPECT_EQ(decision.step, c.says == nullptr ? CareStep::nothing : person ? CareStep::ask : CareStep::warn);
        EXPECT_EQ(decision.rest, c.rest);
        if (c.says != nullptr) {
            EXPECT_NE(decision.message.find(c.says), std::string::npos) << decision.message;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Histories, Decision,
    ::testing::Values(
        DecisionCase{"Nothing", "", nullptr, false}, DecisionCase{"One", "C", nullptr, false},
        DecisionCase{"TwoWithoutCheck", "CC", "cleaned 2 times within a day with no nozzle check since", false},
        // Four without any check: that is what is said, not that they did not help.
        DecisionCase{"FourWithoutCheck", "CCCC", "cleaned 4 times within a day with no nozzle check", false},
        DecisionCase{"ThreeWithBadChecks", "CNCNC", nullptr, false},
        DecisionCase{"FourWithBadChecks", "CNCNCNC", "4 head cleanings within a day have not made", true},
        DecisionCase{"FourAllChecked", "CNCNCNCN", "4 head cleanings within a day have not made", true},
        DecisionCase{"UncheckedAfterABadCheck", "CNCCC", "cleaned 3 times", false},
        DecisionCase{"GoodCheckThenTwo", "CCCGCC", "cleaned 2 times", false}));

TEST(Decision, AfterCleaningNozzleCheckThenRest) {
    const auto after = [](const std::string &jobs) {
        return vorl::host::adviceAfter(vorl::host::countCare(history(jobs), kA, kNow));
    };
    EXPECT_EQ(after("C"), "Next, print a nozzle check to see whether the cleaning helped.");
    EXPECT_EQ(after("CCCC"), "Next, print a nozzle check to see whether the cleaning helped.");
    EXPECT_NE(after("CNCNCNC").find("let it rest for several hours"), std::string::npos);
}

// The rule as a host uses it: the history file read from its end for the
// run's printer, the run's own lines counted on top, nothing for a target
// that is no printer.
TEST(PrinterCare, ReadsTheHistoryOfItsPrinter) {
    vorl::test::TempDir dir;
    const std::string path = dir / "history";
    {
        std::ofstream file(path);
        const auto stamp = std::chrono::system_clock::now() - 5min;
        for (HistoryEntry entry : history("CCcc")) {
            entry.time = std::chrono::time_point_cast<std::chrono::seconds>(stamp);
            file << vorl::host::formatHistoryLine(entry);
        }
    }
    vorl::host::PrinterCare a(kA, path);
    EXPECT_EQ(a.beforeCleaning(false).step, CareStep::warn);
    EXPECT_EQ(a.afterRun(history("N")), "");  // no cleaning in the run
    vorl::host::PrinterCare other("device:/dev/usb/lp1", path);
    EXPECT_EQ(other.beforeCleaning(true).step, CareStep::nothing);
    EXPECT_EQ(other.afterRun(history("C")), "Next, print a nozzle check to see whether the cleaning helped.");
    vorl::host::PrinterCare none("", path);
    EXPECT_EQ(none.beforeCleaning(true).step, CareStep::nothing);
    EXPECT_EQ(none.afterRun(history("C")), "");
}

TEST(PrinterCare, OnlyPrintersHaveAnIdentity) {
    vorl::test::TempDir dir;
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::tuple<const char *, std::string, std::string> cases[] = {
        {"device", "/dev/usb/lp0", "device:/dev/usb/lp0"},
        {"fifo", fifo, "fifo:" + fifo},
        {"cups", "office", "cups:office"},
        {"device", "/dev/null", ""},
        {"device", "/dev/zero", ""},
        {"file", "job.prn", ""},
        {"stdout", "", ""},
        {"virtual", "vorl-capture.prn", ""},
        {"discard", "", ""},
    };
    for (const auto &[kind, path, identity] : cases) {
        vorl::host::OutputTarget target;
        target.kind = vorl::host::outputKindNamed(kind);
        target.path = path;
        EXPECT_EQ(vorl::host::printerIdentity(target), identity) << path;
    }
}

}  // namespace
