#include "apps/serve/run_words.h"

#include <string>
#include <vector>

#include "hostlib/run/job_runner.h"
#include "hostlib/text/i18n.h"

namespace vorl::serve {

namespace {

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

std::string reached(const host::JobReport &report, const host::OutputTarget &target) {
    if (report.delivered == 0) return _("Nothing was sent.");
    return host::format(
        P_("%1$s byte reached %2$s.", "%1$s bytes reached %2$s.", report.delivered),
        {std::to_string(report.delivered), host::plannedRole(target) == host::OutputRole::virtualPrinter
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
        case host::ErrorKind::printerStatus:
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

host::ThreadedPresenter::Dressing runDressing(const host::Session &session, const host::OutputTarget &target,
                                              ImageLookup images) {
    host::ThreadedPresenter::Dressing dressing;
    dressing.images = std::move(images);
    // A file that will carry the stand-in sheet data is warned about on
    // every page; on a printer the engine skips those sheets and the end
    // page says why.
    const bool file = host::plannedRole(target) == host::OutputRole::file;
    dressing.page = [file](PageView *view, const std::vector<std::string> &notices) {
        if (file) view->notice = sentences(notices);
    };
    // Cleaning uses ink: the page is shown again with the advice, and
    // clicked again to go on.
    dressing.confirmHint = [] {
        return std::string(_("Click Start again to clean anyway, or Cancel and print a nozzle check first."));
    };
    // Paper or ink the printer's status speaks against: the same.
    dressing.sendHint = [] {
        return std::string(
            _("Send anyway? Click the same button again to send it; the default is no: any other "
              "button does not send it."));
    };
    dressing.end = [&session, target](const host::RunEnd &end, const std::vector<std::string> &notices) {
        // A run that ended as meant but whose output did not close failed there.
        const bool done = end.done && end.closed;
        const host::Error &error = end.done ? end.closing : end.error;
        EndReport report = endReport(session, *end.start, done, end.report, error, target);
        // Why the engine chose for the person (the stand-in sheet data on a printer).
        if (const std::string why = sentences(notices); !why.empty()) report.detail += " " + why;
        if (!end.report.advice.empty()) report.detail += " " + end.report.advice;
        report.summary = end.report.summary;
        while (!report.summary.empty() && report.summary.back() == '\n') report.summary.pop_back();
        return report;
    };
    return dressing;
}

}  // namespace vorl::serve
