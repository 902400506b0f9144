/*
 * Counts a printer's recent head cleanings in the history and turns the counts into a question, a
 * warning or a line of advice. PrinterCare serves a run: it reads the history backward once
 * through Counter, keeps the counts, gives them to decideCare before a cleaning and, with the
 * run's own entries added by afterEntries, to adviceAfter at the end. countCare does the same
 * count over entries already in memory. Counter walks from newest to oldest and afterEntries from
 * oldest to newest, so a change to what a cleaning or a check does to the counts has to be made in
 * both.
 */
#include "hostlib/run/care_advice.h"

#include "hostlib/outputs/output_kind.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "hostlib/text/i18n.h"

namespace vorl::host {

namespace {

// Linux's memory devices (/dev/null, /dev/zero, /dev/full, /dev/random, ...)
// have major number 1; bytes sent there reach no printer.
bool isCleaning(const HistoryEntry &entry) { return entry.command == "head-cleaning" || entry.command == "clean"; }
bool isCheck(const HistoryEntry &entry) { return entry.command == "nozzle-check"; }

// Cut to whole seconds, the same precision historyEntry gives the lines it stamps.
std::chrono::system_clock::time_point now() {
    return std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
}

// Counts from the newest line back; false once nothing older can change
// the counts (a good check, the window's start).
class Counter {
public:
    Counter(std::string_view printer, std::chrono::system_clock::time_point now) : printer_(printer), now_(now) {}

    // Returns true to go on to the next older line. The printer and byte tests come before the
    // check test, so a check on another printer, or one that sent nothing, cannot end a count.
    bool visit(const HistoryEntry &entry) {
        if (printer_.empty()) return false;
        if (entry.time > now_) return true;  // from the future: a clock set wrong
        // A line exactly 24 hours old is already out: at noon, yesterday's noon ends the walk and
        // one second later still counts. Stopping here relies on the lines being in time order.
        if (entry.time + kCareWindow <= now_) return false;
        if (entry.bytes == 0 || printerOf(entry) != printer_) return true;
        // A check not called good only sets checked_: older cleanings still raise withoutBetter
        // but no longer withoutCheck. Newest first, cleaning, check, cleaning, cleaning gives
        // withoutCheck 1 and withoutBetter 3.
        if (isCheck(entry)) {
            checked_ = true;
            if (entry.choices == kPatternGood) return false;
        } else if (isCleaning(entry)) {
            ++counts.withoutBetter;
            if (!checked_) ++counts.withoutCheck;
        }
        return true;
    }

    CareCounts counts;

private:
    std::string_view printer_;
    std::chrono::system_clock::time_point now_;
    bool checked_ = false;
};

// The number goes in twice: as an integer to pick the singular or plural text, and as a string to
// fill %1$s.
std::string restMessage(int cleanings) {
    return format(P_("%1$s head cleaning within a day has not made the pattern better. More cleaning now only spends "
                     "ink: switch the printer off and let it rest for several hours, then print a nozzle check.",
                     "%1$s head cleanings within a day have not made the pattern better. More cleaning now only "
                     "spends ink: switch the printer off and let it rest for several hours, then print a nozzle "
                     "check.",
                     static_cast<uint64_t>(cleanings)),
                  {std::to_string(cleanings)});
}

// A nozzle check was printed after at least one of the cleanings counted,
// and none was good: the pattern was looked at and cleaning did not help.
bool restAdvised(const CareCounts &counts) {
    // Counts of 4 and 4 mean no check followed any of the cleanings, so the second test fails;
    // withoutBetter 4 with withoutCheck 1 passes both.
    return counts.withoutBetter >= kRestAfter && counts.withoutBetter > counts.withoutCheck;
}

}  // namespace

std::string printerIdentity(const OutputTarget &target) {
    return target.kind != nullptr ? target.kind->printerIdentity(target) : std::string();
}

std::string printerOf(const HistoryEntry &entry) {
    if (entry.printer) return *entry.printer;
    const std::string_view output = entry.output;
    // The prefix is 5 characters long, so a bare "cups:" names no queue and counts for no printer.
    if (output.starts_with("cups:") && output.size() > 5) return std::string(output);
    if (output.starts_with("/dev/") && !isMemoryDevicePath(output)) return "device:" + std::string(output);
    return {};
}

CareCounts countCare(const std::vector<HistoryEntry> &history, std::string_view printer,
                     std::chrono::system_clock::time_point now) {
    Counter counter(printer, now);
    for (auto entry = history.rbegin(); entry != history.rend() && counter.visit(*entry); ++entry) {}
    return counter.counts;
}

// Neither the printer nor the window is tested here, so the entries must come from one recent run
// on the printer counted. From withoutCheck 1 and withoutBetter 3, a cleaning gives 2 and 4, then
// a check not called good gives 0 and 4.
CareCounts afterEntries(CareCounts counts, const std::vector<HistoryEntry> &entries) {
    for (const HistoryEntry &entry : entries) {
        if (entry.bytes == 0) continue;
        if (isCleaning(entry)) {
            ++counts.withoutCheck;
            ++counts.withoutBetter;
        } else if (isCheck(entry)) {
            counts.withoutCheck = 0;
            if (entry.choices == kPatternGood) counts.withoutBetter = 0;
        }
    }
    return counts;
}

CareDecision decideCare(const CareCounts &counts, bool personCanAnswer) {
    CareDecision decision;
    // Tested before the rest: with 4 cleanings and no check at all, the advice is to look at the
    // pattern first.
    if (counts.withoutCheck >= kConfirmAfter) {
        decision.message = format(
            P_("The print heads were cleaned %1$s time within a day with no nozzle check since. Each cleaning spends "
               "ink: print a nozzle check first to see whether another is needed.",
               "The print heads were cleaned %1$s times within a day with no nozzle check since. Each cleaning "
               "spends ink: print a nozzle check first to see whether another is needed.",
               static_cast<uint64_t>(counts.withoutCheck)),
            {std::to_string(counts.withoutCheck)});
    } else if (restAdvised(counts)) {
        decision.rest = true;
        decision.message = restMessage(counts.withoutBetter);
    } else {
        return decision;
    }
    decision.step = personCanAnswer ? CareStep::ask : CareStep::warn;
    return decision;
}

std::string adviceAfter(const CareCounts &counts) {
    if (restAdvised(counts)) return restMessage(counts.withoutBetter);
    return _("Next, print a nozzle check to see whether the cleaning helped.");
}

PrinterCare::PrinterCare(std::string printer, std::string historyPath)
    : printer_(std::move(printer)), historyPath_(std::move(historyPath)) {}

PrinterCare::PrinterCare(const OutputTarget &target) : PrinterCare(printerIdentity(target), historyPath()) {}

// Kept after the first call, so lines appended to the history later do not change the counts.
const CareCounts &PrinterCare::counts() {
    if (!counts_) {
        Counter counter(printer_, now());
        // A history that cannot be read counts nothing: the advice is a help,
        // never a reason to refuse a job.
        if (!printer_.empty()) {
            readHistoryBackward(
                historyPath_, [&counter](const HistoryEntry &entry) { return counter.visit(entry); }, nullptr);
        }
        counts_ = counter.counts;
    }
    return *counts_;
}

CareDecision PrinterCare::beforeCleaning(bool personCanAnswer) {
    if (printer_.empty()) return {};
    return decideCare(counts(), personCanAnswer);
}

std::string PrinterCare::afterRun(const std::vector<HistoryEntry> &entries) {
    if (printer_.empty()) return {};
    bool cleaned = false;
    for (const HistoryEntry &entry : entries) cleaned = cleaned || (isCleaning(entry) && entry.bytes > 0);
    if (!cleaned) return {};
    return adviceAfter(afterEntries(counts(), entries));
}

}  // namespace vorl::host
