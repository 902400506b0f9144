/*
 * Runs maintenance plans and wizard commands on one output, from the first checks to the history
 * lines and the report. runJob shows the full order: check the target, check the sheets, rehearse,
 * ask about the printer's status, open the output, run, finish, report. JobRunner keeps the
 * output, the job state and the collected history between these steps, so several jobs can share
 * one open output. The history and the care advice are settled only in finish, once it is known
 * whether the output closed well.
 */
#include "hostlib/run/job_runner.h"

#include "hostlib/text/i18n.h"
#include "hostlib/run/job_history.h"
#include "hostlib/run/maintenance.h"
#include "hostlib/outputs/output_notice.h"
#include "hostlib/text/status_names.h"
#include "hostlib/userfiles/user_config.h"

namespace vorl::host {

// The parameters are moved from, so role_, ownCare_ and status_ are built from the members;
// target_ and settings_ must be declared before them in the class. A care object passed in the
// settings is only pointed to and must outlive the runner.
JobRunner::JobRunner(Session &session, OutputTarget target, RunnerSettings settings)
    : session_(session),
      target_(std::move(target)),
      settings_(std::move(settings)),
      role_(plannedRole(target_)),
      ownCare_(target_),
      care_(settings_.care != nullptr ? settings_.care : &ownCare_),
      status_(target_, settings_.status) {}

JobRunner::~JobRunner() {
    // job_ was given a pointer to the output, so it goes first. An output still unfinished is
    // closed with its error dropped, since a destructor has nobody to report to.
    job_.reset();
    if (output_ && !finished_) output_->finish(nullptr);
}

std::vector<OwnFile> ownFiles(Session &session) {
    return {{"the maintenance history", historyPath()},
            {"the configuration", configPath()},
            {"the plug-in", session.plugin().path()}};
}

bool JobRunner::check(Error *error) {
    return checkTargetNotResource(target_, session_.resources(), error) &&
           checkTargetNotOwnFile(target_, ownFiles(session_), error);
}

bool JobRunner::rehearse(CommandHandler &start, Chooser &chooser, Outcome *outcome, Error *error) {
    const bool ended = rehearseWizard(session_, start, chooser, role_, outcome, error);
    // Kept for open and runWizard, which tell the job state what sizes to expect; a rehearsal
    // therefore belongs before them.
    expected_ = outcome->jobBytes;
    return ended;
}

// Three results: true to send, false when the answer was not to send, nullopt when the output
// could not be opened or the status not read.
std::optional<bool> JobRunner::checkStatus(Spend spend, const StatusQuestion &ask, Error *error) {
    if (spend == Spend::nothing || !status_.applies()) return true;
    // Such an output gives its status only once open, so asking about the status may open it.
    if (target_.kind->statusAfterOpen() && !output_ && !open(error)) return std::nullopt;
    // A reading made by open is used once. The flag is cleared afterwards, so the next job on the
    // same output reads the status again.
    const auto notice = [this](const std::string &line) { say(line); };
    // The reading open() took is the first job's.
    if (!statusFresh_ && !status_.read(notice, error)) return std::nullopt;
    statusFresh_ = false;
    return status_.allow(spend, ask, notice, error);
}

void JobRunner::say(const std::string &line) {
    if (job_) {
        job_->notice(line);
    } else if (settings_.notices) {
        settings_.notices(line);
    } else {
        outputNoticeOnStderr(line);
    }
}

bool JobRunner::open(Error *error) {
    if (output_) return true;
    const auto readStatus = [this](Error *why) {
        // checkStatus may have read the status before calling for the output; it is not read a
        // second time.
        if (!status_.applies() || status_.wasRead()) return true;
        if (!status_.read([this](const std::string &line) { say(line); }, why)) return false;
        statusFresh_ = true;
        return true;
    };
    // The status before the output is held open (a usblp printer answers
    // one program at a time), or once it answered (a printer on the network).
    const bool after = target_.kind->statusAfterOpen();
    if (!after && !readStatus(error)) return false;
    // Notices of an output that waits while it opens.
    job_ = std::make_unique<JobState>(settings_.notices, settings_.stopHint);
    output_ = openTarget(target_, settings_.open, error);
    if (!output_) {
        job_.reset();
        return false;
    }
    job_->attach(output_.get());
    job_->expectJobSizes(expected_);
    return !after || readStatus(error);
}

bool JobRunner::runWizard(CommandHandler &start, Chooser &chooser, Observer &observer, Progress *progress,
                          Outcome *outcome, Error *error) {
    if (!output_) return fail(error, ErrorKind::printer, "the output is not open");
    // The caller's progress display is attached for this run only and detached again below, so
    // that later jobs do not touch it.
    job_->attach(output_.get(), progress);
    job_->expectJobSizes(expected_);
    // Stands between the wizard and the caller's observer: it notes what the history needs and
    // passes the events on.
    JobLog log(observer, *output_, settings_.historyHost);
    Error stopped;
    const bool ended = driveWizard(session_, start, chooser, log, *job_, role_, outcome, &stopped);
    log.close(jobEndOf(ended, outcome->status, stopped));
    // Collected over all wizard runs on this output; nothing is written until finish.
    history_.insert(history_.end(), log.entries().begin(), log.entries().end());
    job_->attach(output_.get());
    last_ = *outcome;
    if (!ended && error != nullptr) *error = std::move(stopped);
    return ended;
}

bool JobRunner::runPlan(const MaintenancePlan &plan, Error *error) {
    if (!output_) return fail(error, ErrorKind::printer, "the output is not open");
    // runJob asks about the status before it opens the output, and the question is then skipped
    // here. The flag holds for one plan: it is cleared below, so a second plan is asked about
    // again.
    if (!planChecked_) {
        const std::optional<bool> send = checkStatus(planSpend(plan), settings_.askStatus, error);
        if (!send) return false;
        if (!*send) return fail(error, ErrorKind::cancelled, _("Not sent."));
    }
    planChecked_ = false;
    if (performMaintenance(session_, plan, *job_, role_, error)) return true;
    // The output's own words say why the printer took no more.
    if (Error why; error != nullptr && error->kind == ErrorKind::printer && output_->failed(&why)) {
        error->message += ": " + why.message;
    }
    return false;
}

// Can be called again: after the first call, or with no output, it does nothing and returns true.
// A failure to close is thus reported only once.
bool JobRunner::finish(Error *error) {
    if (!output_ || finished_) return true;
    // Set before closing, so that the destructor does not finish the output again even when
    // closing fails.
    finished_ = true;
    const bool closed = output_->finish(error);
    // Jobs sent to an output of another role leave no history and get no advice.
    const bool real = role_ == OutputRole::printer || role_ == OutputRole::file;
    if (real && !settings_.historyHost.empty() && !history_.empty()) {
        for (HistoryEntry &entry : history_) {
            // Filled in here because these are the same for every job on this output, while
            // command, bytes and end were noted as each job ran.
            entry.output = targetName(target_);
            entry.printer = care_->printer();
            if ((entry.command == "head-cleaning" || entry.command == "clean") && entry.bytes > 0)
                entry.levels = status_.levelsBeforeCleaning();
            // An output that could not be closed (a queue whose job reached
            // nothing, a file not put in place) did not receive what its
            // jobs sent.
            if (!closed && (entry.end == JobEnd::finished || entry.end == JobEnd::cancelled)) {
                entry.end = JobEnd::failed;
            }
        }
        // Before the lines are appended: a history not read yet is read
        // without them, and they are counted on top.
        advice_ = care_->afterRun(history_);
        // A separate error, shown as a warning only: the result of finish depends on closing the
        // output alone.
        Error unwritten;
        if (!appendJobHistory(history_, &unwritten)) {
            job_->notice(format(_("warning: the maintenance history was not written: %1$s"), {unwritten.message}));
        }
    }
    history_.clear();
    return closed;
}

JobReport JobRunner::report() const {
    JobReport report;
    report.outcome = last_;
    report.opened = output_ != nullptr;
    if (output_) {
        report.delivered = output_->delivered();
        report.writes = output_->writes();
        report.summary = output_->report();
    }
    report.advice = advice_;
    return report;
}

// A cancel is a proper end too. After a stream error the output's own reason is preferred; the
// general message with the byte count is used only when the output reports no failure.
bool endedAsMeant(const Outcome &outcome, const PrinterOutput &output, Error *error) {
    if (outcome.status == STATUS_FINISH || outcome.status == STATUS_CANCEL) return true;
    if (outcome.status == STATUS_STREAM_ERROR) {
        if (!output.failed(error)) {
            fail(error, ErrorKind::printer,
                 format(_("the printer did not take the job; %1$s bytes reached %2$s"),
                        {std::to_string(output.delivered()), output.name()}));
        }
        return false;
    }
    return fail(
        error, ErrorKind::plugin,
        format(_("the plug-in ended the command with status %1$s and no page"), {std::to_string(outcome.status)}));
}

// The report is filled once before the first check, so an early return still leaves a valid one
// with nothing opened.
bool runJob(Session &session, const OutputTarget &target, const RunnerSettings &settings, const Job &job,
            JobReport *report, Error *error) {
    JobRunner runner(session, target, settings);
    Observer quiet;
    Observer &observer = job.observer != nullptr ? *job.observer : quiet;
    *report = runner.report();
    if (!runner.check(error)) return false;
    // What needs no printer is checked before the output waits or is announced.
    if (job.plan != nullptr && !checkPlanSheets(*job.plan, session.resources(), runner.role(), error)) return false;
    // A rehearsal that fails ends the job here, before the output is opened.
    if (job.rehearse && job.start != nullptr && job.chooser != nullptr) {
        Outcome rehearsed;
        if (!runner.rehearse(*job.start, *job.chooser, &rehearsed, error)) return false;
    }
    if (!target.note.empty()) observer.notice(target.note);
    if (job.plan != nullptr) {
        // Before the output is opened, so that nothing waits or is announced for a job not sent.
        const std::optional<bool> send = runner.checkStatus(planSpend(*job.plan), settings.askStatus, error);
        // Here nullopt has come with *error already filled, unlike a plain no, which gets its
        // message on the next line.
        if (!send) return false;
        if (!*send) return fail(error, ErrorKind::cancelled, _("Not sent."));
        runner.planStatusChecked();
    }
    if (!runner.open(error)) return false;
    observer.announce(announceTarget(target));
    bool done = false;
    Error stopped;
    if (job.plan != nullptr) {
        // The output's count is a running total, so the plan's own bytes are the difference from
        // this point.
        const uint64_t before = runner.output()->delivered();
        done = runner.runPlan(*job.plan, &stopped);
        if (!job.planCommand.empty()) {
            // Added even when the plan failed, as part of it may have reached the printer;
            // appendJobHistory leaves it out if it sent no bytes.
            HistoryEntry entry = historyEntry(settings.historyHost, job.planCommand);
            entry.choices = job.planChoices;
            entry.bytes = runner.output()->delivered() - before;
            entry.end = jobEndOf(done, STATUS_FINISH, stopped);
            runner.addHistory(std::move(entry));
        }
    } else if (job.start != nullptr && job.chooser != nullptr) {
        Outcome outcome;
        // The status is judged only when the wizard came to an end; otherwise stopped already
        // holds the reason.
        done = runner.runWizard(*job.start, *job.chooser, observer, job.progress, &outcome, &stopped) &&
               endedAsMeant(outcome, *runner.output(), &stopped);
    }
    Error closing;
    // Finished even after a failed job, so that the output is closed and the history written.
    const bool closed = runner.finish(&closing);
    *report = runner.report();
    // The job's own error goes before one from closing, which is often only its consequence.
    if (!done) {
        if (error != nullptr) *error = std::move(stopped);
        return false;
    }
    if (!closed) {
        if (error != nullptr) *error = std::move(closing);
        return false;
    }
    return true;
}

}  // namespace vorl::host
