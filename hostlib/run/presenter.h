// The presenter port: what a host implements to run a wizard on the run
// engine (run_engine.h). The engine owns the run (the session, the output,
// each page prepared, the cleaning confirmation, the stand-in rule, stop
// requests, the history); the presenter only shows and asks. A host that
// answers at once (the terminal) implements it directly; an event-driven
// host (the web wizard, a GUI) uses the engine's threaded adapter
// (threaded_presenter.h), which hands pages and answers between threads.
//
// All calls come from the one thread that calls the plug-in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "hostlib/core/error.h"
#include "hostlib/run/job_runner.h"
#include "hostlib/run/progress.h"
#include "hostlib/run/wizard_run.h"
#include "hostlib/session/choice.h"

namespace vorl::host {

// How a run ended, as the engine reports it once at its end.
struct RunEnd {
    const CommandHandler *start = nullptr;  // the command the run started with (null for a plan)
    bool done = false;                      // the run ended as the plug-in meant it
    bool ended = false;                     // the plug-in ended the run (outcome.status is its status)
    Error error;                            // why not, when !done
    JobReport report;                       // what was delivered
    bool closed = true;                     // the output was closed without a failure
    Error closing;                          // why not, when !closed
};

class Presenter {
public:
    virtual ~Presenter() = default;

    // The page the person answers, at its own defaults. The answer (indexes
    // into the page's buttons and radio buttons, a value per picker), or
    // nullopt with *error to end the run at this page.
    virtual std::optional<Choice> show(const PageAt &at, Error *error) = 0;
    // A yes/no question before a click that costs (a cleaning the care rule
    // asks about): true to go on, false for no (the page's Cancel is then
    // clicked); nullopt with *error to end the run at this page. A host
    // where nobody can answer (a script) says the question as a warning and
    // goes on.
    virtual std::optional<bool> confirm(const std::string &question, Error *error) = 0;
    // The question of the check before paper or ink is spent
    // (status_check.h): what the printer's status says against the job
    // about to be sent; the host asks "Send anyway?", No by default. As
    // confirm; only asked of a run whose status rule is ask.
    virtual std::optional<bool> confirmSend(const std::string &question, Error *error) {
        return confirm(question, error);
    }
    // A line the person must read (why the engine chose for them, a warning
    // about the output, an output waiting; one line, no newline).
    virtual void notice(const std::string &line) = 0;
    // Before each click is performed, its job's size; a few times a second
    // while a long job is sent; once at the end of a
    // job that sent bytes (drawn: progress was called for it); and before a
    // notice is printed while a job goes on.
    virtual void jobStarting(uint64_t /*total*/) {
    }  // a click is about to be performed; its size (0: none or not known)
    virtual void progress(const ProgressSnapshot &) {}
    virtual void jobSent(const ProgressSnapshot &, bool /*drawn*/) {}
    virtual void progressInterrupted() {}
    // Once, when the run is over.
    virtual void ended(const RunEnd &) {}

    // What the host may draw around the questions: a page as it comes (also
    // one the engine answers itself, under the stand-in rule), the choice
    // written into it, a hand-over to the next command, and the line before
    // the first page that says where the bytes go (a notice unless drawn
    // otherwise).
    virtual void page(const PageAt &) {}
    virtual void chose(const PageAt &, const Choice &) {}
    virtual void handOver(const CommandHandler &) {}
    virtual void announce(const std::string &line) { notice(line); }
};

}  // namespace vorl::host
