#include "hostlib/wizard_run.h"

#include <memory>
#include <string>

#include "hostlib/host_services.h"
#include "hostlib/i18n.h"
#include "hostlib/printer_output.h"
#include "hostlib/stand_in.h"
#include "hostlib/status_names.h"
#include "hostlib/stop_request.h"

namespace vorl::host {

namespace {

// The head alignment's id in the command table.
constexpr int32_t kHeadAlignment = 3;

// Remembers what each page held before the rehearsal wrote into it.
class SnapshotObserver : public Observer {
public:
    void beforeChoice(Parameter &page) override { snapshot_.save(page); }

private:
    ChoiceSnapshot snapshot_;
};

// Follows the head alignment far enough to know its two horizontal print
// pages, by their place in the wizard: the black print page is the print
// page (no pickers, Cancel / Skip >> / Print) reached by skipping the
// vertical print page or by "Next >" on the vertical values page (five
// pickers); the color print page is the one after the black one is skipped.
class HorizontalPages {
public:
    enum class Role { other, blackPrint, colorPrint };

    // Asked before the click. The expected role holds only if the page also has the right shape;
    // otherwise the page is an ordinary one.
    Role role(const Parameter &page) const {
        if (next_ == Role::blackPrint && isPrintPage(page)) return Role::blackPrint;
        if (next_ == Role::colorPrint && page.pickerCount == 0) return Role::colorPrint;
        return Role::other;
    }

    // Must follow each alignment page's click, since it sets what the next page is expected to be.
    // The black role is tested first: that page is a print page too, and its skip would otherwise
    // announce the black page again. Skipping the vertical print page gives blackPrint, then
    // skipping the black page gives colorPrint.
    void clicked(const Parameter &page, Role role, int32_t button) {
        if (role == Role::blackPrint) {
            next_ = Role::colorPrint;
        } else if (isPrintPage(page) && button == kSkip) {
            next_ = Role::blackPrint;
        } else if (page.pickerCount > 1) {
            // "Next >" is the last button of the values page; another button there leads to no
            // horizontal page.
            next_ = button == page.buttonCount - 1 ? Role::blackPrint : Role::other;
        } else {
            next_ = Role::other;
        }
    }

    static constexpr int32_t kSkip = 1;

private:
    static bool isPrintPage(const Parameter &page) { return page.pickerCount == 0 && page.buttonCount == 3; }
    Role next_ = Role::other;
};

// The button of page that cancels, by its status: -1 when there is none.
int32_t cancelButton(const Parameter &page) {
    for (int32_t i = 0; i < page.buttonCount; ++i) {
        if (page.buttons[i].status != nullptr && *page.buttons[i].status == STATUS_CANCEL) return i;
    }
    return -1;
}

// The host's callback, and what it accepted during the current perform call:
// the driver counts each job's bytes whatever callback the host gives it.
VorlWriteCallback hostWrite = nullptr;
// A global because the callback type has no argument for the host's own data.
uint64_t callBytes = 0;
int32_t countingWrite(const uint8_t *bytes, int32_t length) {
    const int32_t written = hostWrite(bytes, length);
    // Only accepted bytes count; 0 (offer again) and negative results (failure) add nothing.
    if (written > 0) callBytes += static_cast<uint64_t>(written);
    return written;
}

std::string jobName(const PageAt &at) {
    return format(_("the job of page %1$s of \"%2$s\""), {std::to_string(at.step), at.command->name});
}

}  // namespace

Outcome driveWizard(Session &session, CommandHandler &start, Chooser &chooser, Observer &observer,
                    VorlWriteCallback write, OutputKind output) {
    PageAt at{&start, start.parameter, 1};
    Outcome outcome;
    const bool alignment = start.id == kHeadAlignment && hasStandInSheets(session.resources());
    const bool withhold = alignment && output == OutputKind::printer && !chooser.checkedSheets();
    if (withhold) {
        observer.notice(
            _("the sheet data for the horizontal alignments is the shipped stand-in, which aligns nothing on a "
              "printer: they are skipped and only the vertical alignment runs (give the printer's own data with "
              "--sheet-black and --sheet-color)"));
    } else if (alignment && output == OutputKind::file) {
        observer.notice(
            _("warning: the horizontal alignment sheets in this file carry the shipped stand-in data; do not send the "
              "file to a printer (give the printer's own data with --sheet-black and --sheet-color)"));
    }
    HorizontalPages horizontal;
    bool sentSomething = false;
    for (int pages = 1;; ++pages) {
        // The count runs across hand-overs, unlike step, which starts again at 1. Page 500 is
        // still performed; the walk ends before page 501 is shown.
        if (pages > kMaxWizardPages) {
            outcome.error =
                Error{ErrorKind::usage, format(_("stopped after %1$s pages: the choices go round in a loop"),
                                               {std::to_string(kMaxWizardPages)})};
            return outcome;
        }
        observer.page(at);
        const HorizontalPages::Role role =
            withhold && at.command->id == kHeadAlignment ? horizontal.role(*at.page) : HorizontalPages::Role::other;
        std::optional<Choice> choice;
        Error error;
        if (role != HorizontalPages::Role::other) {
            // The chooser is not asked here: the page's present choice is kept and only the button
            // replaced. Without a cancel button it is -1, which the plug-in answers by sending
            // nothing and reporting STATUS_CANCEL.
            choice = currentChoice(*at.page);
            const bool black = role == HorizontalPages::Role::blackPrint;
            choice->button = black ? HorizontalPages::kSkip : cancelButton(*at.page);
            observer.notice(black ? _("skipping the black horizontal alignment: its sheet data is the stand-in")
                                  : _("ending before the color horizontal alignment: its sheet data is the stand-in"));
            if (!black) outcome.horizontalsWithheld = true;
        } else {
            choice = chooser.choose(at, &error);
        }
        // Tested before the missing choice, so a stop that came while the chooser was waiting is
        // reported as a stop and not as the chooser's error.
        if (stopRequested() != StopLevel::none) {
            outcome.error =
                Error{ErrorKind::cancelled, sentSomething ? _("stopped between pages; nothing more was sent")
                                                          : _("stopped between pages; nothing was sent")};
            return outcome;
        }
        if (!choice) {
            outcome.error = std::move(error);
            return outcome;
        }
        // Must come before applyChoice: the rehearsal's observer saves the page here as it was.
        observer.beforeChoice(*at.page);
        applyChoice(*at.page, *choice);
        observer.chose(at, *choice);
        if (withhold && at.command->id == kHeadAlignment) horizontal.clicked(*at.page, role, choice->button);
        int32_t status = STATUS_NONE;
        // Both are set anew for each call, so that callBytes covers this job alone.
        hostWrite = write;
        callBytes = 0;
        // A null write is passed on as null: the plug-in then sends nothing and leaves status
        // alone, whereas countingWrite would call through a null pointer.
        Parameter *next = session.plugin().performCommand(write != nullptr ? countingWrite : nullptr, at.page, &status);
        // One item for each perform call, 0 when it sent nothing.
        outcome.jobBytes.push_back(callBytes);
        sentSomething = sentSomething || outcome.jobBytes.back() > 0;
        if (stopRequested() == StopLevel::now) {
            // Read before endOfJob closes the job whose bytes it counts.
            const uint64_t reached = deliveredThisJob();
            endOfJob();
            outcome.error = Error{ErrorKind::cancelled,
                                  format(_("stopped at once: %1$s bytes of %2$s reached the printer; it may be left "
                                           "inside a command: switch it off and on before the next job"),
                                         {std::to_string(reached), jobName(at)})};
            return outcome;
        }
        // The job is ended before its result is used, so a failure here outranks both a returned
        // page and the plug-in's own status.
        if (!endOfJob()) {
            outcome.status = STATUS_STREAM_ERROR;
            return outcome;
        }
        if (stopRequested() != StopLevel::none) {
            outcome.error =
                Error{ErrorKind::cancelled,
                      format(_("cancelled: %1$s was finished and nothing after it was sent"), {jobName(at)})};
            return outcome;
        }
        // A returned page goes first; status is looked at only when there is none.
        if (next != nullptr) {
            at = {at.command, next, at.step + 1};
            continue;
        }
        // A status that names no command, or one the session does not have, ends the run and
        // becomes its result.
        const int32_t handOverTo = handOverCommand(status);
        CommandHandler *other = handOverTo != 0 ? session.byId(handOverTo) : nullptr;
        if (other != nullptr) {
            observer.handOver(*other);
            at = {other, other->parameter, 1};
            continue;
        }
        outcome.status = status;
        return outcome;
    }
}

Outcome rehearseWizard(Session &session, CommandHandler &start, Chooser &chooser, OutputKind output) {
    const std::unique_ptr<PrinterOutput> nowhere = openNullOutput();
    Outcome rehearsed;
    // Set for the whole walk and taken back below, so that the real run reads its resources again.
    setResourceReadsSkipped(true);
    {
        // The inner block ends the observer and its saved pages before the output is taken away.
        // installOutput supplies the write callback that the walk uses.
        SnapshotObserver snapshot;
        rehearsed = driveWizard(session, start, chooser, snapshot, installOutput(nowhere.get(), nullptr), output);
    }
    setResourceReadsSkipped(false);
    // Takes the discarding output out of use before nowhere is destroyed; the caller must install
    // its own before a real run.
    installOutput(nullptr, nullptr);
    return rehearsed;
}

}  // namespace vorl::host
