// The one job runner every host uses: it checks that no resource is the
// output, rehearses a script, opens and locks the output, drives the wizard
// (or a maintenance plan) with the host's chooser and observer, finishes
// the output and reports. The printer-safety rules live below it, once:
// the output model (output_target.h), the driver (wizard_run.h), the run's
// state behind the write callback (job_state.h) and the stop requests
// (stop_request.h). A host writes a Chooser, an Observer and its own map
// from error kinds to exit statuses or message prefixes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hostlib/core/error.h"
#include "hostlib/run/care_advice.h"
#include "hostlib/userfiles/history.h"
#include "hostlib/run/job_state.h"
#include "hostlib/run/status_check.h"
#include "hostlib/outputs/output_target.h"
#include "hostlib/outputs/printer_output.h"
#include "hostlib/session/printer_profile.h"
#include "hostlib/run/progress.h"
#include "hostlib/session/session.h"
#include "hostlib/run/wizard_run.h"

namespace vorl::host {

struct RunnerSettings {
    OpenSettings open;
    // Where the output's and the stop requests' notices go (an output that
    // waits for a reader or a printer, a job being finished); the driver's
    // own go to the run's Observer. Empty: "vorl: LINE" on stderr.
    NoticeSink notices;
    StopHint stopHint = StopHint::ctrlC;
    // The host the maintenance history names ("vorl", "serve"); empty:
    // no history is kept (the CUPS filter: the scheduler keeps its own).
    std::string historyHost;
    // The care rule's record of the run's printer, when the host asked it
    // before a cleaning (so the history is read once); null: the runner
    // keeps its own.
    PrinterCare *care = nullptr;
    // The check of the printer's status before a job that prints a page or
    // cleans (status_check.h): refused by default where nobody answers.
    StatusSettings status;
    // Where a person answers its question (StatusRule::ask) for a
    // maintenance plan; a wizard asks through its presenter.
    StatusQuestion askStatus;
};

// What a finished run delivered.
struct JobReport {
    Outcome outcome;
    uint64_t delivered = 0;  // bytes that reached the output
    uint64_t writes = 0;     // calls that passed them on
    std::string summary;     // the output's own report (the virtual printer's, a queue's)
    bool opened = false;     // the output was opened: something may have been sent
    std::string advice;      // after a cleaning: what to do next (care_advice.h)
};

class JobRunner {
public:
    JobRunner(Session &session, OutputTarget target, RunnerSettings settings = {});
    ~JobRunner();
    JobRunner(const JobRunner &) = delete;
    JobRunner &operator=(const JobRunner &) = delete;

    const OutputTarget &target() const { return target_; }
    const RunnerSettings &settings() const { return settings_; }
    // The care rule for the target's printer: a host asks it before a
    // cleaning (PrinterCare::beforeCleaning); finish() words the advice after.
    PrinterCare &care() { return *care_; }
    // What the output is to the stand-in rule, planned before it is opened.
    OutputRole role() const { return role_; }

    // Before any page: no resource and none of the program's own files
    // (ownFiles) is the output, its capture or listing.
    // False with *error (kind usage).
    bool check(Error *error);

    // Walks the wizard with chooser against the discarding output (no byte
    // sent, no sheet data read, every page put back); the jobs it measures
    // are expected by the run after it (the stop notice names the totals).
    bool rehearse(CommandHandler &start, Chooser &chooser, Outcome *outcome, Error *error);

    // The printer's status before a job that spends so (status_check.h),
    // read again unless open() read it for this first check (an output whose
    // status is read after it opens is opened for it): true to send it;
    // false when the person said no; nullopt with *error when the rule
    // refuses it or a stop was asked for.
    std::optional<bool> checkStatus(Spend spend, const StatusQuestion &ask, Error *error);
    StatusCheck &status() { return status_; }
    // The next plan's status was checked (before the output was opened).
    void planStatusChecked() { planChecked_ = true; }

    // Opens and locks the output, the printer's status read first, or just
    // after for a kind that says so (OutputKind::statusAfterOpen); true at
    // once when it is open. False with *error (kind printer, or cancelled
    // when a stop came while it waited for a reader).
    bool open(Error *error);
    PrinterOutput *output() const { return output_.get(); }

    // Drives the wizard from start onto the open output; progress may be
    // null. True when the plug-in ended the run (outcome->status), false
    // with *error when the chooser, a stop request or the output ended it.
    bool runWizard(CommandHandler &start, Chooser &chooser, Observer &observer, Progress *progress, Outcome *outcome,
                   Error *error);

    // Performs a maintenance plan onto the open output (maintenance.h),
    // its status checked first unless runJob checked it before the output
    // was opened: false with *error (kind cancelled when the person said
    // no, printerStatus when refused) and nothing sent.
    bool runPlan(const MaintenancePlan &plan, Error *error);

    // A history line for what the run did (a maintenance plan's command).
    void addHistory(HistoryEntry entry) { history_.push_back(std::move(entry)); }

    // Flushes and closes the output: false with *error when that fails.
    // What was delivered is in report(), also after a failure. Then, when
    // the output is a real one and the settings name a host, the run's
    // history lines are appended (a failure to write them is a notice, not
    // a failure of the run), each naming the printer (printerIdentity), a
    // cleaning's with the levels read before it when they were known, and
    // report().advice says what to do next after a cleaning on a printer.
    bool finish(Error *error);
    JobReport report() const;

private:
    void say(const std::string &line);  // a notice, also before the output is open

    Session &session_;
    OutputTarget target_;
    RunnerSettings settings_;
    OutputRole role_;
    std::unique_ptr<PrinterOutput> output_;
    std::unique_ptr<JobState> job_;
    std::vector<uint64_t> expected_;
    Outcome last_;
    std::vector<HistoryEntry> history_;
    std::string advice_;
    PrinterCare ownCare_;
    PrinterCare *care_;
    StatusCheck status_;
    bool statusFresh_ = false;  // read by open(), for the first check
    bool planChecked_ = false;  // the next plan's status was checked before the output opened
    bool finished_ = false;
};

// The program's own files no output may be: the maintenance history, the
// configuration, the plug-in the session loaded.
std::vector<OwnFile> ownFiles(Session &session);

// Whether the plug-in ended a run as it means to end one (STATUS_FINISH or
// STATUS_CANCEL): false with *error otherwise, kind printer when the output
// failed (STATUS_STREAM_ERROR: the output's own words, or what reached it),
// kind plugin for any other status.
bool endedAsMeant(const Outcome &outcome, const PrinterOutput &output, Error *error);

// One run as most hosts want it: check, rehearse (when rehearse), open,
// announce (Observer::notice with announceTarget's line), drive, finish.
// False with *error when the run did not end as the plug-in meant it: the
// output could not be opened or failed (printer; STATUS_STREAM_ERROR is
// such a failure), the chooser or a stop request ended it (cancelled,
// usage), the plug-in answered out of contract (plugin). *report says what
// was delivered either way.
struct Job {
    CommandHandler *start = nullptr;        // a wizard from its first page,
    const MaintenancePlan *plan = nullptr;  // or a maintenance plan
    Chooser *chooser = nullptr;             // for a wizard
    Observer *observer = nullptr;
    Progress *progress = nullptr;
    bool rehearse = false;  // a script is walked first, so its faults show before a byte is sent
    // A plan's status is checked before the output is opened (status_check.h).
    // A plan's history line: its command ("clean") and choices ("black only").
    std::string planCommand;
    std::string planChoices;
};
bool runJob(Session &session, const OutputTarget &target, const RunnerSettings &settings, const Job &job,
            JobReport *report, Error *error);

}  // namespace vorl::host
