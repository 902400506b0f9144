// The run engine: everything about a run that is not the host's own I/O.
// It holds the chosen output (what it is to the stand-in rule, whether it is
// the terminal, how it is named), drives the wizard through the job runner
// (job_runner.h) with a host's Presenter (presenter.h), prepares each page
// before it is shown, decides when a cleaning is confirmed, measures each
// job before it is sent and reports the run's end. Stop requests, the
// stand-in rule and the history are the runner's and the driver's, below it.
//
// A host: its presenter, and its map from error kinds to exit statuses or
// message prefixes. An event-driven host runs the engine on the one thread
// that calls the plug-in through the threaded adapter (threaded_presenter.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hostlib/core/error.h"
#include "hostlib/outputs/output_target.h"
#include "hostlib/run/job_runner.h"
#include "hostlib/run/presenter.h"
#include "hostlib/run/wizard_run.h"
#include "hostlib/session/session.h"

namespace vorl::host {

class RunEngine {
public:
    RunEngine(Session &session, OutputTarget target, RunnerSettings settings = {});
    RunEngine(const RunEngine &) = delete;
    RunEngine &operator=(const RunEngine &) = delete;

    Session &session() const { return session_; }

    // The output, as hosts ask about it: no host looks at option strings.
    const OutputTarget &target() const { return runner_.target(); }
    // What it is to the stand-in rule and the history, decided before it is opened.
    OutputRole role() const { return runner_.role(); }
    // The program's standard output: pages and messages go elsewhere.
    bool outputIsStandardOutput() const;
    // A real printer may be behind it (a device, a FIFO, a queue).
    bool outputIsPrinter() const { return role() == OutputRole::printer; }
    // Nothing reaches a printer through it (the virtual printer, nowhere).
    bool outputIsStandIn() const;
    std::string outputName() const { return targetName(target()); }
    std::string outputDescription() const { return describeTarget(target()); }
    std::string announcement() const { return announceTarget(target()); }

    // The runner's steps (job_runner.h), for a host that words each one.
    bool check(Error *error) { return runner_.check(error); }
    // Walks the wizard with the presenter's answers against the discarding
    // output (its show() only; no page drawn, no question asked): the job
    // sizes are kept for the run after it.
    bool rehearse(CommandHandler &start, Presenter &presenter, Outcome *outcome, Error *error);
    // Opens the output, the printer's status read first. After a rehearsal
    // of a run whose status rule is not ask, the status is checked against
    // what the rehearsal would print or clean (status_check.h): false with
    // *error (kind printerStatus) and nothing sent when it is refused.
    bool open(Error *error);
    PrinterOutput *output() const { return runner_.output(); }
    // Drives the wizard from start on the open output, each page prepared and
    // shown to presenter; as JobRunner::runWizard.
    bool runWizard(CommandHandler &start, Presenter &presenter, Outcome *outcome, Error *error);
    bool runPlan(const MaintenancePlan &plan, Error *error) { return runner_.runPlan(plan, error); }
    void addHistory(HistoryEntry entry) { runner_.addHistory(std::move(entry)); }
    bool finish(Error *error) { return runner_.finish(error); }
    JobReport report() const { return runner_.report(); }

    // The care rule's question before a click that starts a cleaning on an
    // output that may reach a printer; nullopt when none is asked.
    std::optional<std::string> cleaningQuestion(const PageAt &at, const Choice &choice);
    // The status check before a click that prints a page or cleans, bytes
    // its size: true to send it; false when the person said no (to the
    // presenter's confirmSend); nullopt with *error to end the run.
    std::optional<bool> checkStatus(const PageAt &at, const Choice &choice, uint64_t bytes, Presenter &presenter,
                                    Error *error);

private:
    Session &session_;
    JobRunner runner_;
    std::vector<uint64_t> expected_;  // each job's size, from a rehearsal
    std::vector<Spend> spends_;       // what the rehearsal printed or cleaned
};

// The whole run as an event-driven host wants it: check, rehearse (with
// rehearsal when given), the output's note, open, announce, drive, finish,
// then presenter.ended(*end). True when the run ended as the plug-in meant
// it and the output closed; *end says what happened either way.
bool runWizardJob(RunEngine &engine, CommandHandler &start, Presenter &presenter, Presenter *rehearsal, RunEnd *end);

}  // namespace vorl::host
