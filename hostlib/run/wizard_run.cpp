/*
 * Walks a plug-in's wizard page by page until it ends, fails or is stopped. driveWizard holds the
 * loop: the chooser's answer is written into the page, performCommand runs it as one job, and the
 * returned page or status decides where the walk goes. The Outcome is filled in along the way, so
 * it also describes a run that stops early. rehearseWizard sends the same loop to a discarding
 * output, while measureClick performs a single click there and skips the loop.
 */
#include "hostlib/run/wizard_run.h"

#include <memory>
#include <string>

#include "hostlib/session/host_services.h"
#include "hostlib/session/page_defaults.h"
#include "hostlib/text/i18n.h"
#include "hostlib/session/printer_profile.h"
#include "hostlib/session/stand_in.h"
#include "hostlib/text/status_names.h"
#include "hostlib/core/stop_request.h"

namespace vorl::host {

namespace {

// The button of page that cancels, by its status: -1 when there is none.
int32_t cancelButton(const Parameter &page) {
    for (int32_t i = 0; i < page.buttonCount; ++i) {
        // A button may carry no status at all, so the pointer is tested first. Of several
        // cancelling buttons the first wins.
        if (page.buttons[i].status != nullptr && *page.buttons[i].status == STATUS_CANCEL) return i;
    }
    return -1;
}

std::string jobName(const PageAt &at) {
    return format(_("the job of page %1$s of \"%2$s\""), {std::to_string(at.step), at.command->name});
}

// Resource reads skipped while it lives: each sheet ends at its first read,
// and the job state counts what it had left (JobState::writtenThisJob).
class SkippedReads {
public:
    // The destructor sets the switch to false, not to its earlier value, so two of these must not
    // overlap: the inner one's end would turn reads on again for the outer.
    SkippedReads() { setResourceReadsSkipped(true); }
    ~SkippedReads() { setResourceReadsSkipped(false); }
    SkippedReads(const SkippedReads &) = delete;
    SkippedReads &operator=(const SkippedReads &) = delete;
};

}  // namespace

bool driveWizard(Session &session, CommandHandler &start, Chooser &chooser, Observer &observer, JobState &job,
                 OutputRole role, Outcome *outcome, Error *error) {
    PageAt at{&start, start.parameter, 1};
    *outcome = Outcome{};
    const bool alignment = start.id == kHeadAlignmentId && hasStandInSheets(session.resources());
    // A chooser that vouches for its sheets turns the rule off; the file role only gets the
    // warning below.
    const bool withhold = alignment && role == OutputRole::printer && !chooser.checkedSheets();
    if (withhold) {
        observer.notice(
            _("the sheet data for the horizontal alignments is the shipped stand-in, which aligns nothing on a "
              "printer: they are skipped and only the vertical alignment runs (give the printer's own data with "
              "--sheet-black and --sheet-color)"));
    } else if (alignment && role == OutputRole::file) {
        observer.notice(
            _("warning: the horizontal alignment sheets in this file carry the shipped stand-in data; do not send the "
              "file to a printer (give the printer's own data with --sheet-black and --sheet-color)"));
    }
    HorizontalPages horizontal;
    // pages counts over the whole run, while at.step starts again at each hand-over. That is what
    // bounds a loop between commands: the 501st page is refused before it is shown.
    for (int pages = 1;; ++pages) {
        if (pages > kMaxWizardPages) {
            return fail(error, ErrorKind::usage,
                        format(_("stopped after %1$s pages: the choices go round in a loop"),
                               {std::to_string(kMaxWizardPages)}));
        }
        outcome->endCommand = at.command->id;
        // Whatever an earlier run or an earlier visit wrote, the page is
        // shown and chosen on from its own defaults.
        startAtDefaults(*at.page);
        observer.page(at);
        const HorizontalPages::Role pageRole =
            withhold && at.command->id == kHeadAlignmentId ? horizontal.role(*at.page) : HorizontalPages::Role::other;
        std::optional<Choice> choice;
        // The chooser's error is kept apart so that a stop request made while it was asking is
        // reported first, as cancelled, even if it returned no choice.
        Error refused;
        if (pageRole != HorizontalPages::Role::other) {
            // Radio and pickers stay at the page's defaults; only the button is replaced.
            choice = currentChoice(*at.page);
            const bool black = pageRole == HorizontalPages::Role::blackPrint;
            choice->button = black ? HorizontalPages::kSkip : cancelButton(*at.page);
            observer.notice(black ? _("skipping the black horizontal alignment: its sheet data is the stand-in")
                                  : _("ending before the color horizontal alignment: its sheet data is the stand-in"));
            if (!black) outcome->horizontalsWithheld = true;
        } else {
            choice = chooser.choose(at, &refused);
        }
        if (stopRequested() != StopLevel::none) {
            return fail(error, ErrorKind::cancelled,
                        outcome->sentSomething ? _("stopped between pages; nothing more was sent")
                                               : _("stopped between pages; nothing was sent"));
        }
        if (!choice) {
            if (error != nullptr) *error = std::move(refused);
            return false;
        }
        // Must come before applyChoice: RestoringObserver saves the page here, and after
        // startAtDefaults what it saves are the defaults.
        observer.beforeChoice(*at.page);
        applyChoice(*at.page, *choice);
        observer.chose(at, *choice);
        if (withhold && at.command->id == kHeadAlignmentId) horizontal.clicked(*at.page, pageRole, choice->button);
        int32_t status = STATUS_NONE;
        job.beginJob();
        job.setWithholding(chooser.withholds());
        Parameter *next = session.plugin().performCommand(JobState::callback(), at.page, &status);
        // Recorded before any of the exits below, so a job that was stopped or failed still has
        // its entry.
        outcome->jobBytes.push_back(job.writtenThisJob());
        const uint64_t reached = job.deliveredThisJob();
        outcome->sentSomething = outcome->sentSomething || reached > 0;
        // Both flags are sticky, but this one is cleared at a hand-over and so speaks for the
        // current command only.
        outcome->sentSinceHandOver = outcome->sentSinceHandOver || reached > 0;
        // Tested before the result of endJob, since writes that fail because of this stop would
        // otherwise be reported as a stream error.
        if (stopRequested() == StopLevel::now) {
            job.endJob();
            return fail(error, ErrorKind::cancelled,
                        format(_("stopped at once: %1$s bytes of %2$s reached the printer; it may be left inside a "
                                 "command: switch it off and on before the next job"),
                               {std::to_string(reached), jobName(at)}));
        }
        // A failed output counts as an end of the run, not as an error: the caller gets true and
        // must look at the status.
        if (!job.endJob()) {
            outcome->status = STATUS_STREAM_ERROR;
            return true;
        }
        // The job is complete by now, so a stop at this point ends the run even if the plug-in has
        // another page or a hand-over ready.
        if (stopRequested() != StopLevel::none) {
            return fail(error, ErrorKind::cancelled,
                        format(_("cancelled: %1$s was finished and nothing after it was sent"), {jobName(at)}));
        }
        if (next != nullptr) {
            at = {at.command, next, at.step + 1};
            continue;
        }
        const int32_t handOverTo = handOverCommand(status);
        // A status that names no command, or one the session does not have, leaves this null, and
        // the run ends with that status.
        CommandHandler *other = handOverTo != 0 ? session.byId(handOverTo) : nullptr;
        if (other != nullptr) {
            // Noted before at moves on. If a cleaning ends on its step 3, the next command starts
            // at step 1 while pages goes on to 4.
            outcome->handedOver.push_back(at.command->id);
            outcome->sentSinceHandOver = false;
            observer.handOver(*other);
            at = {other, other->parameter, 1};
            continue;
        }
        outcome->status = status;
        return true;
    }
}

bool doneBeforeHandOver(const Outcome &outcome) {
    return outcome.status == STATUS_CANCEL && !outcome.handedOver.empty() && !outcome.sentSinceHandOver &&
           !outcome.horizontalsWithheld;
}

bool rehearseWizard(Session &session, CommandHandler &start, Chooser &chooser, OutputRole role, Outcome *outcome,
                    Error *error) {
    // Declared before job, which is given the bare pointer, so that the output outlives it.
    const std::unique_ptr<PrinterOutput> nowhere = openNullOutput();
    JobState job;
    job.attach(nowhere.get());
    const SkippedReads skipped;
    RestoringObserver restoring;
    return driveWizard(session, start, chooser, restoring, job, role, outcome, error);
}

uint64_t measureClick(Session &session, Parameter &page, const Choice &choice) {
    const std::unique_ptr<PrinterOutput> nowhere = openNullOutput();
    JobState job;
    job.attach(nowhere.get());
    const SkippedReads skipped;
    ChoiceSnapshot snapshot;
    // Saved before the choice is written, otherwise the snapshot would hold the choice itself.
    snapshot.save(page);
    applyChoice(page, choice);
    int32_t status = STATUS_NONE;
    job.beginJob();
    session.plugin().performCommand(JobState::callback(), &page, &status);
    return job.writtenThisJob();
}

}  // namespace vorl::host
