#include "apps/serve/wizard_worker.h"

#include <iostream>
#include <string>
#include <vector>

#include "hostlib/session/choice.h"
#include "hostlib/text/i18n.h"
#include "hostlib/run/care_advice.h"
#include "hostlib/run/job_runner.h"
#include "hostlib/session/printer_profile.h"
#include "hostlib/run/progress.h"
#include "hostlib/text/visible_text.h"
#include "hostlib/run/wizard_run.h"

namespace vorl::serve {

namespace {

// The job's progress as the browsers see it: what the printer took, told to
// the shared state as the toolkit's progress model sees it.
class StateProgress : public host::ProgressView {
public:
    explicit StateProgress(RunState &state) : state_(state) {}
    void update(const host::ProgressSnapshot &now) override { tell(now.sent); }
    void finished(const host::ProgressSnapshot &job, bool) override {
        tell(job.sent);
        told_ = 0;
    }

private:
    void tell(uint64_t sent) {
        if (sent > told_) state_.delivered(sent - told_);
        told_ = sent;
    }
    RunState &state_;
    uint64_t told_ = 0;
};

// The driver's notices (why it chose for the person, a warning about the
// output), kept for the pages and the end page.
class NoticeObserver : public host::Observer {
public:
    void notice(const std::string &line) override { lines.push_back(line); }
    void announce(const std::string &) override {}  // every page names the output
    std::vector<std::string> lines;
};

// "skipping the black ..." -> "Skipping the black ....".
std::string sentence(std::string line) {
    if (!line.empty() && line[0] >= 'a' && line[0] <= 'z') line[0] = static_cast<char>(line[0] - 'a' + 'A');
    if (!line.empty() && line.back() != '.') line += '.';
    return line;
}

std::string sentences(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines) text += (text.empty() ? "" : " ") + sentence(line);
    return text;
}

// Each page goes to the browser; its answer is the choice. Before the
// driver performs it, the job's total is measured against the discarding
// output (host::measureClick).
class BrowserChooser : public host::Chooser {
public:
    BrowserChooser(host::Session &session, const WorkerSetup &setup, RunState &state, host::Progress &progress,
                   const NoticeObserver &notices, host::PrinterCare &care)
        : session_(session), setup_(setup), state_(state), progress_(progress), notices_(notices), care_(care) {}

    std::optional<host::Choice> choose(const host::PageAt &at, host::Error *error) override {
        PageView view = viewPage(*at.command, *at.page, at.step, setup_.images);
        // A file that will carry the stand-in sheet data is warned about on
        // every page; on a printer the driver skips those sheets and the end
        // page says why.
        if (host::plannedRole(setup_.target) == host::OutputKind::file) view.notice = sentences(notices_.lines);
        std::optional<Answer> answer = state_.awaitAnswer(view, error);
        if (!answer) return std::nullopt;
        // Cleaning uses ink: a third cleaning in a row (or one past the point
        // where cleaning helps) is shown the advice and clicked again to go on.
        const bool cleans =
            at.command->id == host::kHeadCleaningId && at.step == 1 && answer->button == host::kCleaningStartButton;
        if (cleans) {
            if (const host::CareDecision care = care_.beforeCleaning(true); care.step == host::CareStep::ask) {
                view.notice = care.message + " " +
                              _("Click Start again to clean anyway, or Cancel and print a nozzle check first.");
                view.radio = answer->radio;
                answer = state_.awaitAnswer(view, error);
                if (!answer) return std::nullopt;
            }
        }
        const host::Choice choice{answer->button, answer->radio, answer->pickers};
        const uint64_t total = host::measureClick(session_, *at.page, choice);
        state_.jobStarted(total);
        progress_.start(total);
        return choice;
    }

private:
    host::Session &session_;
    const WorkerSetup &setup_;
    RunState &state_;
    host::Progress &progress_;
    const NoticeObserver &notices_;
    host::PrinterCare &care_;
};

std::string reached(const host::JobReport &report, const host::OutputTarget &target) {
    if (report.delivered == 0) return _("Nothing was sent.");
    return host::format(
        P_("%1$s byte reached %2$s.", "%1$s bytes reached %2$s.", report.delivered),
        {std::to_string(report.delivered), target.kind == host::TargetKind::virtualPrinter
                                               ? host::format(_("the virtual printer (%1$s)"), {target.path})
                                               : host::targetName(target)});
}

EndReport endReport(const host::Session &session, const CommandHandler &start, bool done, const host::JobReport &report,
                    const host::Error &error, const host::OutputTarget &target) {
    const std::string name = start.name;
    if (!report.opened) return {name, _("Nothing was sent."), error.message, true, {}};
    if (done && host::doneBeforeHandOver(report.outcome)) {
        // The command finished; only the one it went on with was declined.
        const CommandHandler *finished = session.byId(report.outcome.handedOver.back());
        const CommandHandler *declined = session.byId(report.outcome.endCommand);
        return {finished != nullptr ? finished->name : name,
                _("Finished."),
                host::format(_("\"%1$s\", which followed, was cancelled before it sent anything."),
                             {declined != nullptr ? declined->name : ""}) +
                    " " + reached(report, target),
                false,
                {}};
    }
    if (done) {
        return report.outcome.status == STATUS_FINISH
                   ? EndReport{name, _("Finished."), reached(report, target), false, {}}
                   : EndReport{name, _("Cancelled."), reached(report, target), false, {}};
    }
    switch (error.kind) {
        case host::ErrorKind::cancelled:
            return {name, _("Stopped."), error.message + " " + reached(report, target), false, {}};
        case host::ErrorKind::printer:
            return {name,
                    _("The printer did not take the job."),
                    host::format(_("%1$s. The command was stopped."), {error.message}),
                    true,
                    {}};
        default:
            return {name, _("Stopped by the program."), error.message + " " + reached(report, target), true, {}};
    }
}

}  // namespace

void runWorker(const WorkerSetup &setup, RunState &state) {
    while (const std::optional<int32_t> id = state.nextStart()) {
        CommandHandler *command = setup.session->byId(*id);
        if (command == nullptr) {
            state.ended({"vorl", "Nothing was sent.", "the plug-in lists no such command", true, {}});
            continue;
        }
        StateProgress view(state);
        host::Progress progress(&view);
        NoticeObserver observer;
        host::PrinterCare care(setup.target);
        BrowserChooser chooser(*setup.session, setup, state, progress, observer, care);
        host::RunnerSettings settings;
        settings.open.title = "vorl serve: " + std::string(host::commandSlug(command->id));
        settings.stopHint = host::StopHint::none;
        settings.historyHost = "serve";
        settings.care = &care;
        // The output's notices (waiting for a reader, a stalled printer) go to
        // the terminal that started the server too, as they happen.
        settings.notices = [&observer](std::string_view line) {
            std::cerr << "vorl serve: " << host::visibleText(std::string(line)) << "\n" << std::flush;
            observer.lines.emplace_back(line);
        };
        host::Job job;
        job.start = command;
        job.chooser = &chooser;
        job.observer = &observer;
        job.progress = &progress;
        host::JobReport report;
        host::Error error;
        const bool done = host::runJob(*setup.session, setup.target, settings, job, &report, &error);
        EndReport end = endReport(*setup.session, *command, done, report, error, setup.target);
        // Why the driver chose for the person (the stand-in sheet data on a printer).
        if (const std::string why = sentences(observer.lines); !why.empty()) end.detail += " " + why;
        if (!report.advice.empty()) end.detail += " " + report.advice;
        end.summary = report.summary;
        while (!end.summary.empty() && end.summary.back() == '\n') end.summary.pop_back();
        state.ended(std::move(end));
    }
}

}  // namespace vorl::serve
