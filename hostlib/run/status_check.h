// The check before paper or ink is spent: before a job that prints a page
// (the nozzle check's pattern, an alignment sheet) the printer's status
// (hostlib/status) must not say it is out of paper, stopped, off-line, open
// or not accepting jobs; before a cleaning it must not say an ink is empty
// or low. The rule and when the status is read are here, once; the job
// runner and the run engine apply it, so every host gets it:
//
// - A person who can answer is asked ("Send anyway?", No by default); a
//   run where nobody can answer refuses the job, nothing of it sent (kind
//   printerStatus); a run told to ignore the status, and the CUPS filter
//   (whose scheduler decides), warn and send.
// - A status that cannot be read never holds a job back: it is a note, and
//   it is not asked again in the run (a printer on the network that answers
//   neither IPP nor SNMP costs its time limit, kJobStatusLimit, once).
// - When it is read: once before the output is opened (a usblp printer is
//   asked before the run holds it open), then again before each later job
//   that prints a page or cleans; a reading that says nothing (a device the
//   run itself holds open) keeps the one before. A question answered yes is
//   not asked again in the run. Reading sends no byte and never blocks.
// - Which outputs: a printer (a device, a FIFO, a CUPS queue, a printer on
//   the network) and the
//   virtual printer, which is a rehearsal of the same questions (its status
//   is simulated: VORL_VIRTUAL_LEVELS, VORL_VIRTUAL_STATE). Files, standard
//   output and the discarding output reach no printer and are not checked.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hostlib/core/error.h"
#include "hostlib/outputs/output_target.h"
#include "hostlib/run/wizard_run.h"
#include "hostlib/session/choice.h"
#include "hostlib/session/printer_profile.h"
#include "hostlib/status/printer_status.h"
#include "hostlib/userfiles/history.h"

namespace vorl::host {

// What a job spends.
enum class Spend { nothing, paper, ink };

// How long each question to a printer on the network may take before a job.
inline constexpr std::chrono::milliseconds kJobStatusLimit{2000};

// A supply at or below this level is low when the printer gives it no low level of its own.
inline constexpr int kDefaultLowLevel = 10;

// Why status speaks against a job that spends so, as sentences in the run's
// language ("The printer is out of paper." "A cleaning uses ink; Cyan is at
// 4%."); empty when nothing does.
std::string statusObjection(const PrinterStatus &status, Spend spend);

// What a maintenance plan spends: a cleaning ink, the nozzle check and an
// alignment sheet paper, writing alignment settings nothing.
Spend planSpend(const MaintenancePlan &plan);
// What a click on a wizard's page spends, given the bytes it writes: the
// head cleaning's Start ink; a click that writes on a page without pickers
// of the nozzle check or the head alignment paper (a page of settings
// writes no sheet).
Spend clickSpend(const PageAt &at, const Choice &choice, uint64_t bytes);

// How a run answers a status that speaks against a job.
enum class StatusRule {
    ask,     // a person answers "Send anyway?"
    refuse,  // nobody can answer: the job is not sent
    warn,    // the status is ignored on purpose, or the scheduler decides: a warning, and it is sent
};

// Asks the person; true to send, false for no, nullopt with *error to end the run.
using StatusQuestion = std::function<std::optional<bool>(const std::string &question, Error *error)>;
// Reads a printer's status (readPrinterStatus); tests put their own here.
using StatusReader = std::function<std::optional<PrinterStatus>(const OutputTarget &target, Error *error)>;

struct StatusSettings {
    StatusRule rule = StatusRule::refuse;
    // Whose status is read when it is not the output's (the CUPS filter
    // writes to standard output for its queue).
    std::optional<OutputTarget> printer;
    // Where the warnings go (StatusRule::warn), one line each; empty: the
    // run's notices, after "warning: ".
    std::function<void(std::string_view line)> warnings;
    StatusReader read;  // empty: readPrinterStatus, each question on the network within kJobStatusLimit
};

// One run's check (see above).
class StatusCheck {
public:
    StatusCheck(const OutputTarget &output, StatusSettings settings);

    // Whether the output is one the status is read for.
    bool applies() const { return applies_; }
    bool wasRead() const { return reads_ > 0; }

    // Reads the status (see above for when); what cannot be read is a
    // note through notice, said once. False with *error (kind cancelled)
    // when a stop was asked for while it was read.
    bool read(const std::function<void(const std::string &)> &notice, Error *error);

    // Before a job that spends so, on the status read last: true to send
    // it; false when the person said no; nullopt with *error (kind
    // printerStatus) when the rule refuses it, or as ask says.
    std::optional<bool> allow(Spend spend, const StatusQuestion &ask,
                              const std::function<void(const std::string &)> &notice, Error *error);

    // The levels read before the run's last cleaning, when they were known.
    const std::vector<SupplyLevel> &levelsBeforeCleaning() const { return cleaningLevels_; }

private:
    OutputTarget target_;
    StatusSettings settings_;
    bool applies_;
    int reads_ = 0;
    bool unreadable_ = false;  // a reading failed: not asked again
    std::optional<PrinterStatus> status_;
    std::set<std::string> said_;  // notes and warnings already said, questions answered yes
    std::vector<SupplyLevel> cleaningLevels_;
};

}  // namespace vorl::host
