// The one driver of a command's wizard: puts each page it reaches at the
// page's own defaults (page_defaults.h), shows it to an Observer, asks a
// Chooser for the choice, writes it into the page, performs it and follows
// the page the plug-in returns, or the command a hand-over status names
// (STATUS_NOZZLE_CHECK, STATUS_HEAD_CLEANING), until the plug-in ends the run
// or the chooser stops it. Every host so shows and accepts the same defaults
// on every page, whatever an earlier run wrote into the plug-in's records: on
// Head Cleaning the default stays Cancel, and the color reading starts at its
// own default, not at the black reading it shares a picker record with. A
// rehearsal walks the same way against a printer that drops everything and
// leaves every page it wrote at its defaults again, so a script's
// bad or missing answer shows before a single byte is sent. Hosts reach it
// through the job runner (job_runner.h).
//
// The printer-safety rules every host gets from here:
// - A stop request (stop_request.h) takes effect between perform calls: one
//   asked for during a job lets it finish; the run then ends cancelled. A
//   second one fails the job's writes at once and the error says how many
//   bytes of which job reached the printer.
// - The output is flushed after every perform call (job_state.h); a failed
//   flush ends the run as a failed write does.
// - Stand-in sheet data (stand_in.h) never reaches a printer: when the
//   output's role is OutputRole::printer and slot 2 or 3 holds the stand-in,
//   the head alignment clicks "Skip >>" on the black print page and
//   "Cancel" on the color print page (printer_profile.h), so only the
//   vertical alignment runs; for a file output the observer is warned that
//   the file must not be printed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hostlib/session/choice.h"
#include "hostlib/core/error.h"
#include "hostlib/run/job_state.h"
#include "hostlib/outputs/printer_output.h"
#include "hostlib/session/session.h"
#include "vorl.h"

namespace vorl::host {

// Far beyond any real walk (the longest main path is seven pages); only
// choices that loop through the hand-overs get there.
inline constexpr int kMaxWizardPages = 500;

struct PageAt {
    CommandHandler *command;
    Parameter *page;
    int step;  // page number within the current command, from 1
};

struct Outcome {
    int32_t status = STATUS_NONE;      // the final status when the plug-in ended the run
    std::vector<uint64_t> jobBytes;    // bytes the plug-in wrote in each perform call, in order
    bool horizontalsWithheld = false;  // the stand-in rule ended the head alignment early
    bool sentSomething = false;        // a perform call wrote bytes that reached the output
    // The commands that ran to their end and handed over to the next, in
    // order (a head cleaning whose result page goes on with the nozzle
    // check), and the command the run ended in.
    std::vector<int32_t> handedOver;
    int32_t endCommand = 0;
    bool sentSinceHandOver = false;  // the command handed over to last sent bytes
};

// True when a run that ends cancelled did what was asked: an earlier command
// finished and handed over, and the command it went on with was cancelled
// before it sent anything (a cleaning, then its nozzle check cancelled on
// the first page).
bool doneBeforeHandOver(const Outcome &outcome);

class Chooser {
public:
    virtual ~Chooser() = default;
    // The choice for the page; nullopt with *error set to stop the run.
    virtual std::optional<Choice> choose(const PageAt &at, Error *error) = 0;
    // True when what the chooser prints was checked to carry no stand-in
    // sheet data to a printer (a maintenance plan, which prints one given
    // pass): the driver then leaves the horizontal pages to it.
    virtual bool checkedSheets() const { return false; }
    // Asked after each choice: true when the click's bytes are to be
    // withheld from the printer (counted and dropped).
    virtual bool withholds() const { return false; }
};

class Observer {
public:
    virtual ~Observer() = default;
    virtual void page(const PageAt &) {}
    // Before the host writes the choice into the page.
    virtual void beforeChoice(Parameter &) {}
    virtual void chose(const PageAt &, const Choice &) {}
    virtual void handOver(const CommandHandler &) {}
    // A line the person must read: why the driver chose for them, a warning
    // about the output, an output waiting (one line, no newline).
    virtual void notice(const std::string &) {}
    // The line that says, before the first page, where the bytes go
    // (output_target.h, announceTarget); a notice unless the host shows it
    // otherwise.
    virtual void announce(const std::string &line) { notice(line); }
};

// Puts every page the driver writes into back as it was, when it goes (a
// rehearsal, a maintenance plan).
class RestoringObserver : public Observer {
public:
    void beforeChoice(Parameter &page) override { snapshot_.save(page); }

private:
    ChoiceSnapshot snapshot_;
};

// Runs the wizard from start's first page, the printer bytes going through
// job (whose output's kind, or role when given, decides the stand-in rule).
// True when the plug-in ended the run: outcome->status is its final status
// (STATUS_STREAM_ERROR when the output failed). False with *error when the
// run was stopped: by the chooser, by a stop request (kind cancelled; the
// message says what reached the printer), or after kMaxWizardPages pages
// (kind usage).
bool driveWizard(Session &session, CommandHandler &start, Chooser &chooser, Observer &observer, JobState &job,
                 OutputRole role, Outcome *outcome, Error *error);

// Runs the wizard against the discarding output and puts every page it wrote
// back at its defaults; nothing reaches a printer and no sheet data is read (its bytes are
// counted). role is the kind the real run's output will have, so that the
// rehearsal takes the same path. The results as driveWizard's.
bool rehearseWizard(Session &session, CommandHandler &start, Chooser &chooser, OutputRole role, Outcome *outcome,
                    Error *error);

// The bytes the plug-in writes for choice on page: the click performed
// against the discarding output, without reading sheet data, and the page
// put back as it was. For a job's total before it is sent.
uint64_t measureClick(Session &session, Parameter &page, const Choice &choice);

}  // namespace vorl::host
