#include "apps/vorl/maintenance_commands.h"
#include "hostlib/text/visible_text.h"

#include <unistd.h>

#include <iostream>
#include <memory>

#include "apps/vorl/answers.h"
#include "apps/vorl/exit_codes.h"
#include "hostlib/run/maintenance.h"
#include "hostlib/run/job_runner.h"
#include "hostlib/text/i18n.h"
#include "hostlib/run/care_advice.h"
#include "hostlib/outputs/output_target.h"
#include "hostlib/printers/printer_choice.h"
#ifdef VORL_HAVE_CUPS
#include "hostlib/cups/cups_module.h"
#endif
#include "hostlib/core/stop_request.h"
#include "apps/vorl/subcommands.h"
#include "apps/vorl/line_reader.h"
#include "apps/vorl/terminal.h"

namespace vorl::app {

namespace {

struct MaintenanceOptions {
    RunOptions output;      // -o, --queue, --capture
    bool rehearse = false;  // --virtual: the virtual printer, named on purpose
    bool ignoreStatus = false;
    std::string heads;
    std::string pass;
    std::vector<std::string> values;
};

void addOutputOptions(CLI::App &command, MaintenanceOptions &options) {
    command.add_option("-o,--output", options.output.output,
                       host::format(_("Printer: %1$s (default: VORL_PRINTER, else the configured printer)"),
                                    {host::outputValuesHelp(true)}));
    command.add_option("--queue", options.output.queue, _("A CUPS queue as the printer (the same as -o cups:QUEUE)"));
    command.add_flag("--virtual", options.rehearse, _("Rehearse on the virtual printer: nothing reaches a printer"));
    command.add_option("--capture", options.output.capture,
                       _("Virtual printer capture file (default: vorl-maintenance.prn)"));
    command.add_flag("--ignore-status", options.ignoreStatus,
                     _("Send also what the printer's status speaks against (out of paper, stopped, an ink low): a "
                       "warning, no question"));
}

// A line of the one-shot for stderr (an error, a warning or a notice):
// "vorl: LINE", wrapped to a terminal's width as the notices are.
void say(const std::string &line) { std::cerr << noticeText(host::visibleText(line), STDERR_FILENO); }

// Says the run's notices and the announcement: messages go to log, on
// descriptor logFd (stderr when the printer bytes take stdout), wrapped on a
// terminal; notices as "vorl: LINE" on stderr.
class OneShotObserver : public host::Observer {
public:
    OneShotObserver(std::ostream &log, int logFd, std::string sending)
        : log_(log), logFd_(logFd), sending_(std::move(sending)) {}
    void notice(const std::string &line) override { say(line); }
    void announce(const std::string &line) override {
        log_ << terminalText("", host::visibleText(line), logFd_)
             << terminalText("", host::visibleText(sending_), logFd_) << std::flush;
    }

private:
    std::ostream &log_;
    int logFd_;
    std::string sending_;
};

// The history's name of the one-shot and its choices: "clean", "black only".
std::pair<std::string, std::string> historyOf(const host::MaintenanceRequest &request,
                                              const host::MaintenancePlan &plan) {
    switch (request.task) {
        case host::MaintenanceTask::clean:
            // The radio button the plan writes, named as the wizards' history names it.
            return {"clean", host::cleaningChoiceName(plan.clicks.front().radio)};
        case host::MaintenanceTask::nozzleCheck:
            return {"nozzle-check", ""};
        case host::MaintenanceTask::alignmentSheet:
            return {"alignment-sheet", "pass " + std::to_string(request.pass)};
        case host::MaintenanceTask::setAlignment: {
            std::string values = "pass " + std::to_string(request.pass) + ":";
            for (const int32_t value : request.values) values += " " + std::to_string(value);
            return {"set-alignment", values};
        }
    }
    return {};
}

bool yes(const std::string &answer) { return answer == "y" || answer == "Y" || answer == _("y"); }

// Before a cleaning: false when the person declined it and the nozzle check
// offered in its place; *request becomes that check when it was taken.
bool confirmCleaning(host::PrinterCare &care, host::MaintenanceRequest *request) {
    const bool personCanAnswer = ::isatty(STDIN_FILENO) != 0;
    const host::CareDecision decision = care.beforeCleaning(personCanAnswer);
    if (decision.step == host::CareStep::warn) say("warning: " + decision.message);
    if (decision.step != host::CareStep::ask) return true;
    say(decision.message);
    const std::unique_ptr<LineReader> reader = openStreamReader(std::cin, std::cerr);
    std::string line;
    if (reader->read(_("Clean anyway? (y/N): "), &line) == ReadResult::line && yes(std::string(trim(line))))
        return true;
    std::cerr << _("Not cleaned.") << "\n";
    line.clear();
    if (reader->read(_("Print a nozzle check instead? (y/N): "), &line) != ReadResult::line ||
        !yes(std::string(trim(line)))) {
        return false;
    }
    *request = host::nozzleCheckRequest();
    return true;
}

int runRequest(const GlobalOptions &global, const MaintenanceOptions &options,
               const host::MaintenanceRequest &request) {
    const RunOptions &run = options.output;
    // From here Ctrl-C, SIGTERM and SIGHUP are stop requests: the job being
    // sent is finished and nothing after it is sent.
    host::installStopSignals();
    host::HostSession host;
    if (const int failed = startSession(global, Pictures::notShown, &host); failed != kExitFinished) return failed;
    host::Error error;
    // A one-shot sends at once: without a printer named anywhere it refuses,
    // unless --virtual asks for the rehearsal on the virtual printer.
    if (options.rehearse && (run.output || run.queue)) {
        say(_("--virtual and -o/--queue name two outputs; give one"));
        return kExitUsage;
    }
    const host::OutputRequest wanted{run.output, run.queue, run.capture.value_or("vorl-maintenance.prn")};
    // --capture names the virtual printer's file: the rehearsal asked for.
    const std::optional<host::OutputTarget> target =
        options.rehearse || run.capture ? host::parseOutput(wanted, &error)
                                        : host::choosePrinter(wanted, host::WithoutPrinter::refuse, &error);
    if (!target || !captureFitsOutput(run.capture, *target, &error)) {
        say(error.message);
        return exitCodeFor(error.kind);
    }
    // Printer bytes on stdout push the messages to stderr.
    const int logFd = target->kind->writesStandardOutput(*target) ? STDERR_FILENO : STDOUT_FILENO;
    std::ostream &log = logFd == STDERR_FILENO ? std::cerr : std::cout;
    if (!request.note.empty()) log << terminalText("", host::format(_("Note: %1$s"), {request.note}), logFd);
    host::RunnerSettings settings;
    settings.open.title = "vorl: " + host::describe(request);
    settings.historyHost = "vorl";
    settings.notices = writeNotice;
    host::PrinterCare care(*target);
    settings.care = &care;
    // What the printer's status speaks against: asked about at a terminal,
    // refused without one (nothing sent, kExitPrinterStatus).
    const bool personCanAnswer = ::isatty(STDIN_FILENO) != 0;
    settings.status.rule = options.ignoreStatus ? host::StatusRule::warn
                           : personCanAnswer    ? host::StatusRule::ask
                                                : host::StatusRule::refuse;
    settings.askStatus = [](const std::string &question, host::Error *) -> std::optional<bool> {
        say(question);
        const std::unique_ptr<LineReader> reader = openStreamReader(std::cin, std::cerr);
        std::string line;
        if (reader->read(_("Send anyway? (y/N): "), &line) == ReadResult::line && yes(std::string(trim(line))))
            return true;
        return false;
    };
    // A person at the terminal is asked before a cleaning the care rule
    // advises against (and offered the nozzle check after no); a script is
    // warned and goes on.
    host::MaintenanceRequest sent = request;
    if (request.task == host::MaintenanceTask::clean && !confirmCleaning(care, &sent)) return kExitCancelled;
    OneShotObserver observer(
        log, logFd, host::format(_("Sending %1$s to %2$s"), {host::describe(sent), host::describeTarget(*target)}));
    const host::MaintenancePlan plan = host::planMaintenance(sent);
    host::Job job;
    job.plan = &plan;
    job.observer = &observer;
    std::tie(job.planCommand, job.planChoices) = historyOf(sent, plan);
    host::JobReport report;
    const bool done = host::runJob(*host.session, *target, settings, job, &report, &error);
    if (!done) {
        say(error.message);
        return reportResourceChanges(host.resources, exitCodeFor(error.kind));
    }
    log << host::format(_("Sent %1$s bytes."), {std::to_string(report.delivered)}) << "\n";
    if (!report.summary.empty()) log << terminalText("", report.summary, logFd);
    if (!report.advice.empty()) log << terminalText("", host::visibleText(report.advice), logFd);
    log << std::flush;
    return reportResourceChanges(host.resources, kExitFinished);
}

// runRequest for a request read from the command line, or the reason it
// could not be read.
int runParsed(const GlobalOptions &global, const MaintenanceOptions &run,
              const std::optional<host::MaintenanceRequest> &request, const host::Error &error) {
    if (!request) {
        say(error.message);
        return exitCodeFor(error.kind);
    }
    return runRequest(global, run, *request);
}

int listQueues() {
#ifdef VORL_HAVE_CUPS
    host::Error error;
    const host::CupsFunctions *cups = host::cupsFunctions(&error);
    const std::optional<std::vector<host::CupsQueue>> queues =
        cups != nullptr ? cups->listCupsQueues(&error) : std::nullopt;
    if (!queues) {
        say(error.message);
        return exitCodeFor(error.kind);
    }
    for (const host::CupsQueue &queue : *queues) {
        std::cout << queue.name << "  " << queue.state << (queue.accepting ? "" : _(", not accepting jobs"))
                  << (queue.info.empty() ? "" : "  " + queue.info) << "\n";
    }
    if (queues->empty()) std::cout << _("The CUPS scheduler has no queues.") << "\n";
    return kExitFinished;
#else
    say(_("this vorl was built without CUPS (VORL_WITH_CUPS=OFF)"));
    return kExitUsage;
#endif
}

}  // namespace

void addMaintenanceCommands(CLI::App &app, SubcommandScope &scope, const GlobalOptions &global, int *exitCode) {
    // Shared by the subcommands' callbacks, which run after the parse.
    auto options = std::make_shared<MaintenanceOptions>();
    auto report = [exitCode](int code) { *exitCode = code; };

    if (scope.wants("clean")) {
        CLI::App *clean = app.add_subcommand("clean", _("Clean the print heads: all (default), black or color"));
        // TRANSLATORS: the name of an argument in the help texts: one word, no spaces.
        clean->add_option(_("heads"), options->heads, _("all (default), black or color"));
        addOutputOptions(*clean, *options);
        clean->callback([&global, options, report] {
            host::Error error;
            report(runParsed(global, *options, host::strictCleanRequest(options->heads, &error), error));
        });
    }

    if (scope.wants("nozzle-check")) {
        CLI::App *nozzle = app.add_subcommand("nozzle-check", _("Print the nozzle check pattern"));
        addOutputOptions(*nozzle, *options);
        nozzle->callback(
            [&global, options, report] { report(runRequest(global, *options, host::nozzleCheckRequest())); });
    }

    if (scope.wants("alignment-sheet")) {
        CLI::App *sheet = app.add_subcommand(
            "alignment-sheet", _("Print the alignment sheet of a pass: 1 vertical, 2 black or 3 color horizontal"));
        // TRANSLATORS: the name of an argument in the help texts: one word, no spaces.
        sheet->add_option(_("pass"), options->pass, _("1, 2 or 3"))->required();
        addOutputOptions(*sheet, *options);
        sheet->callback([&global, options, report] {
            host::Error error;
            report(runParsed(global, *options, host::alignmentSheetRequest(options->pass, &error), error));
        });
    }

    if (scope.wants("set-alignment")) {
        CLI::App *set = app.add_subcommand(
            "set-alignment",
            _("Write the alignment settings read off a pass's sheet: five values 1-7 for pass 1, one for 2 and 3"));
        // TRANSLATORS: the name of an argument in the help texts: one word, no spaces.
        set->add_option(_("pass"), options->pass, _("1, 2 or 3"))->required();
        // TRANSLATORS: the name of an argument in the help texts: one word, no spaces.
        set->add_option(_("values"), options->values, _("The values, separated by spaces or commas"))->required();
        addOutputOptions(*set, *options);
        set->callback([&global, options, report] {
            host::Error error;
            report(
                runParsed(global, *options, host::setAlignmentRequest(options->pass, options->values, &error), error));
        });
    }

    if (scope.wants("list-queues")) {
        app.add_subcommand("list-queues", _("List the CUPS scheduler's queues and their states"))->callback([report] {
            report(listQueues());
        });
    }
}

}  // namespace vorl::app
