// Advice on the print heads' care, read from the maintenance history, per
// printer. The rules and their thresholds are all here:
//
// - A printer is known by its identity (printerIdentity): a device node, a
//   FIFO (a pipe to a printer program: to the care rule as to the stand-in
//   rule, a printer) or a CUPS queue. Files, /dev/null and the other memory
//   devices, standard output, the virtual printer and the discarding output
//   are none: nothing sent there counts, nothing is said before cleaning.
// - A line names its printer in its PRINTER field. A line from before that
//   field counts only for the printer its OUTPUT names by name alone: a
//   device path under /dev (not a memory device) or cups:NAME; any other
//   OUTPUT counts for no printer.
// - A cleaning counts when it is a head cleaning (head-cleaning, clean) of
//   the same printer whose bytes reached it and that is less than
//   kCareWindow old; a line dated in the future counts for nothing. The
//   history is read from its end back, only as far as the window.
// - A nozzle check (the wizard's or the one-shot's) of the same printer that
//   sent bytes ends the count of cleanings "with no nozzle check since"; one
//   whose pattern the person called good (CHOICES kPatternGood) also ends the
//   count of cleanings "that have not made the pattern better".
// - Before a cleaning: kConfirmAfter cleanings with no check since: the next
//   one is the third without a look at the pattern; else kRestAfter
//   cleanings without a good check, with at least one check printed after
//   one of them (the pattern was looked at and was still bad): more cleaning
//   will not help, the ink needs hours to soak into dried nozzles, the advice
//   is to switch the printer off and let it rest. Where a person can answer,
//   the host asks "Clean anyway?" (and offers the nozzle check after No);
//   in a script it warns on stderr and goes on.
// - After every cleaning the next step is a nozzle check; after the
//   kRestAfter-th without a better pattern seen, the rest.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostlib/core/error.h"
#include "hostlib/outputs/output_target.h"
#include "hostlib/userfiles/history.h"

namespace vorl::host {

inline constexpr std::chrono::hours kCareWindow{24};
inline constexpr int kConfirmAfter = 2;
inline constexpr int kRestAfter = 4;

// "device:/dev/usb/lp0", "fifo:/run/printer", "cups:office"; empty when the
// target is no printer to the care rule (a file, /dev/null or another memory
// device, standard output, the virtual printer, the discarding output).
std::string printerIdentity(const OutputTarget &target);

// The printer a history line counts for: its PRINTER, or for a line without
// one what its OUTPUT names (see above); empty for none.
std::string printerOf(const HistoryEntry &entry);

struct CareCounts {
    int withoutCheck = 0;   // cleanings in the window since the last nozzle check
    int withoutBetter = 0;  // cleanings in the window since the last good nozzle check
};

// Counts the cleanings of printer in history (newest last) as of now. An
// empty printer counts nothing.
CareCounts countCare(const std::vector<HistoryEntry> &history, std::string_view printer,
                     std::chrono::system_clock::time_point now);

// The counts after the entries of a run (oldest first) that came after
// counts: a cleaning adds one to both, a check ends one count or both.
CareCounts afterEntries(CareCounts counts, const std::vector<HistoryEntry> &entries);

// What a host does before a cleaning.
enum class CareStep {
    nothing,  // clean
    warn,     // nobody can answer: say message on stderr ("warning: ...") and clean
    ask,      // say message, ask "Clean anyway?" (No by default); after No offer the nozzle check
};

struct CareDecision {
    CareStep step = CareStep::nothing;
    bool rest = false;    // the advice is to let the printer rest
    std::string message;  // translated; empty for nothing
};

// The decision for counts, where a person can (or cannot) answer.
CareDecision decideCare(const CareCounts &counts, bool personCanAnswer);

// The line for the end of a run with a cleaning, from the counts with that
// cleaning in them: the nozzle check as the next step, or the rest.
std::string adviceAfter(const CareCounts &counts);

// The care rule for the runs on one printer: the history is read once, from
// its end back as far as kCareWindow, the first time it is needed, and what
// a run adds is counted on top.
class PrinterCare {
public:
    // printer: printerIdentity of the run's target; empty: no printer,
    // nothing is read or said. historyPath: the history (historyPath()).
    PrinterCare(std::string printer, std::string historyPath);
    explicit PrinterCare(const OutputTarget &target);

    const std::string &printer() const { return printer_; }

    // What the host does before the cleaning it is about to send.
    CareDecision beforeCleaning(bool personCanAnswer);

    // The line for the end of a run whose entries (oldest first, in the
    // history already or not) hold a cleaning; empty without one or
    // without a printer.
    std::string afterRun(const std::vector<HistoryEntry> &entries);

private:
    const CareCounts &counts();

    std::string printer_;
    std::string historyPath_;
    std::optional<CareCounts> counts_;  // as the history was read, before this run's lines
};

}  // namespace vorl::host
