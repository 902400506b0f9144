/*
 * Carries out the listing of commands, a maintenance run and the decoding of a stream, and holds
 * what they share: choosing the language, starting the plug-in session and turning errors into
 * exit statuses. runCommand gathers the answers, starts the session, settles the printer, checks
 * the engine, rehearses a script, opens the output and only then runs the wizard. decodeStream
 * needs no session. reportResourceChanges and checkStandardStreams adjust a status that is already
 * known, so they belong after the work whose outcome they judge.
 */
#include "apps/vorl/subcommands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <vector>

#include "apps/vorl/answers.h"
#include "hostlib/text/decode.h"
#include "apps/vorl/exit_codes.h"
#include "hostlib/session/host_services.h"
#include "hostlib/text/i18n.h"
#include "hostlib/core/input_file.h"
#include "apps/vorl/json.h"
#include "hostlib/text/languages.h"
#include "hostlib/session/plugin.h"
#include "hostlib/run/run_engine.h"
#include "hostlib/outputs/output_target.h"
#include "hostlib/printers/printer_choice.h"
#include "apps/vorl/line_reader.h"
#include "hostlib/userfiles/user_config.h"
#include "hostlib/printers/local_printers.h"
#include "hostlib/outputs/printer_output.h"
#include "hostlib/session/session.h"
#include "hostlib/session/session_start.h"
#include "hostlib/text/visible_text.h"
#include "hostlib/core/stop_request.h"
#include "apps/vorl/terminal.h"
#include "apps/vorl/wizard.h"

namespace vorl::app {

namespace {

using host::Error;
using host::ErrorKind;
using host::PrinterOutput;
using host::Resources;
using host::Session;

// What the program reads into memory at most (docs/vorl.md, "Limits").
constexpr uint64_t kMaxScript = 1024 * 1024;             // the answers of --script or stdin
// Holds for the answers given as options as well as for each line of a script.
constexpr uint64_t kMaxAnswer = 16 * 1024;               // one answer
// Applies to the JSON listing only; the text listing is streamed and has no such limit.
constexpr uint64_t kMaxDecodeInput = 256 * 1024 * 1024;  // the stream that decode reads

// Gives nullopt only for a language option that names no known language, after saying so. Without
// the option the environment decides, and a doubt about it is a note rather than a failure.
std::optional<int32_t> chooseLanguage(const GlobalOptions &options) {
    if (!options.language) {
        const host::LanguageChoice choice = host::languageFromEnvironment();
        // The note quotes the environment: shown as text, never as control bytes.
        if (!choice.note.empty()) std::cerr << "vorl: note: " << host::visibleText(choice.note) << "\n";
        return choice.column;
    }
    const std::optional<int32_t> column = host::parseLanguage(*options.language);
    if (!column) {
        std::cerr << "vorl: --language " << host::visibleText(*options.language) << ": "
                  << host::format(_("not a language; use one of %1$s"), {host::languageChoices()}) << "\n";
    }
    return column;
}

}  // namespace

// Fills *host and returns kExitFinished, or writes the reason to stderr and returns the status to
// exit with. Callers therefore pass a failure on without a message of their own.
int startSession(const GlobalOptions &options, Pictures pictures, host::HostSession *host) {
    const std::optional<int32_t> language = chooseLanguage(options);
    if (!language) return kExitUsage;
    host::SessionStart start;
    start.plugin = pluginPath(options);
    start.language = *language;
    // The values are assigned by position, so their order carries the meaning of each path.
    start.given = {options.catalogue, options.sheetBlack, options.sheetColor, options.sampleGood, options.sampleClean};
    start.showsPictures = pictures == Pictures::shown;
    Error error;
    const auto note = [](std::string_view line) { std::cerr << noticeText(line, STDERR_FILENO); };
    if (!host::startHostSession(start, note, host, &error)) {
        std::cerr << noticeText(host::visibleText(error.message), STDERR_FILENO);
        return exitCodeFor(error.kind);
    }
    return kExitFinished;
}

namespace {

// The answers of a script (path, or "-" for stdin) appended to *answers, one
// per line, within the limits: kExitFinished, else the status after saying
// why, named by what (kExitCancelled when a stop request ended the wait for
// them).
int readAnswers(const std::string &path, const std::string &what, std::vector<std::string> *answers) {
    std::vector<uint8_t> text;
    std::vector<std::string> lines;
    Error error;
    // splitLines runs only when the file was read, and both report through error, so one branch
    // handles either failure. A stop request is kept apart from bad input because it has its own
    // exit status.
    if (!host::readInputFile(path, kMaxScript, &text, &error) || !host::splitLines(text, kMaxAnswer, &lines, &error)) {
        if (error.kind == ErrorKind::cancelled) {
            std::cerr << "vorl: "
                      << host::format(_("stopped while reading %1$s; nothing was sent"), {host::visibleText(what)})
                      << "\n";
            return kExitCancelled;
        }
        std::cerr << "vorl: " << host::visibleText(what) << ": " << host::visibleText(error.message) << "\n";
        return kExitUsage;
    }
    // trim serves only the test for blankness; the answer is stored with its spaces as written.
    // Since the lines are appended, answers already in the list come before those of the script.
    for (std::string &line : lines) {
        // Blank lines separate nothing: each answer is one page.
        if (!trim(line).empty()) answers->push_back(std::move(line));
    }
    return kExitFinished;
}

// The virtual printer's capture for a run: --capture, else named by the
// command ("vorl-head-alignment.prn"), the same name at every run.
std::string captureFor(const RunOptions &run, const CommandHandler &command) {
    return run.capture.value_or("vorl-" + std::string(Session::slug(command.id)) + ".prn");
}

// A column that is missing from kLanguages still gives a valid object, holding the column alone.
std::string languageJson(int32_t column) {
    for (const host::Language &language : host::kLanguages) {
        if (language.column == column) {
            return "{\"column\": " + std::to_string(column) + ", \"code\": " + json::quote(language.code) +
                   ", \"name\": " + json::quote(language.name) + "}";
        }
    }
    return "{\"column\": " + std::to_string(column) + "}";
}

std::string listingJson(const host::decode::Listing &listing) {
    std::string out = "{\"bytes\": " + std::to_string(listing.size) +
                      ", \"commands\": " + std::to_string(listing.commands) +
                      ", \"remote_blocks\": " + std::to_string(listing.remoteBlocks) + ", \"entries\": [";
    // Empty before the first element and ", " after it, so that an empty list stays "[]". The list
    // of problems below starts over with the same variable.
    const char *separator = "";
    for (const host::decode::Entry &entry : listing.entries) {
        const char *kind = entry.kind == host::decode::Kind::Command     ? "command"
                           : entry.kind == host::decode::Kind::SheetData ? "sheet-data"
                                                                         : "unknown";
        out += separator;
        out += "{\"offset\": " + std::to_string(entry.offset) + ", \"length\": " + std::to_string(entry.length) +
               ", \"repeat\": " + std::to_string(entry.repeat) + ", \"kind\": \"" + kind +
               "\", \"code\": " + json::quote(entry.code) + ", \"name\": " + json::quote(entry.name) +
               ", \"meaning\": " + json::quote(entry.meaning) + "}";
        separator = ", ";
    }
    out += "], \"problems\": [";
    separator = "";
    for (const host::decode::Problem &problem : listing.problems) {
        out += separator;
        out +=
            "{\"offset\": " + std::to_string(problem.offset) + ", \"message\": " + json::quote(problem.message) + "}";
        separator = ", ";
    }
    return out + "]}\n";
}

// Builds the object that run --json prints. The totals are summed from the jobs, so two jobs of
// 100 and 250 bytes give "bytes": 350 at the top, and a run without jobs gives 0 and an empty
// list. Each job repeats the same output name, because a run has one output.
std::string runJson(const std::string &command, const std::string &output, const RunRecord &record, int exitCode) {
    uint64_t bytes = 0;
    uint64_t writes = 0;
    std::string jobs;
    for (const JobRecord &job : record.jobs) {
        bytes += job.bytes;
        writes += job.writes;
        if (!jobs.empty()) jobs += ", ";
        jobs += "{\"command\": " + json::quote(job.command) + ", \"page\": " + std::to_string(job.step) +
                ", \"button\": " + std::to_string(job.button) + ", \"label\": " + json::quote(job.label) +
                ", \"bytes\": " + std::to_string(job.bytes) + ", \"writes\": " + std::to_string(job.writes) +
                ", \"status\": " + json::quote(job.status) + ", \"output\": " + json::quote(output) + "}";
    }
    return "{\"command\": " + json::quote(command) + ", \"status\": " + json::quote(record.status) +
           ", \"exit_status\": " + std::to_string(exitCode) + ", \"output\": " + json::quote(output) +
           ", \"bytes\": " + std::to_string(bytes) + ", \"writes\": " + std::to_string(writes) + ", \"jobs\": [" +
           jobs + "]}\n";
}

}  // namespace

// A warning for each resource that changed while the plug-in read it; a run
// that would have finished then ends with kExitResourceChanged, since what
// reached the printer (or the screen) is not the file that was checked.
int reportResourceChanges(const Resources &resources, int code) {
    // The changes are taken after the plug-in has done its reading; the callers here pass the
    // status the run would otherwise end with.
    const std::vector<host::ResourceChange> changes = host::takeResourceChanges();
    for (const host::ResourceChange &change : changes) {
        std::string role = "the resource";
        for (const host::ResourceSlot &slot : host::resourceSlots()) {
            // slot.path is a pointer to a member of Resources, so this compares the changed file
            // with the path held for each role. A path that matches no role keeps the general
            // words, and one that serves two roles is named by the later slot.
            if (resources.*slot.path == change.path) role = slot.role;
        }
        std::cerr << noticeText(
            host::format(_("warning: %1$s %2$s changed while it was read (%3$s bytes when opened, %4$s when "
                           "closed): what the plug-in sent or showed is not the file that was checked"),
                         {role, host::visibleText(change.path), std::to_string(change.sizeAtOpen),
                          std::to_string(change.sizeAtClose)}),
            STDERR_FILENO);
    }
    // Only a success is replaced. A run that failed or was cancelled keeps its own status, which
    // says more than the warning already printed.
    return !changes.empty() && code == kExitFinished ? kExitResourceChanged : code;
}

namespace {

// The number stands beside the words because strerror's text varies with the locale and the
// system.
std::string errnoText(int error) {
    return std::string(std::strerror(error)) + " (errno " + std::to_string(error) + ")";
}

}  // namespace

// An empty option counts as not given.
std::string pluginPath(const GlobalOptions &options) {
    return options.plugin.empty() ? host::defaultPluginPath() : options.plugin;
}

int listCommands(const GlobalOptions &options, bool json) {
    // Owns the session and the resources that the references below point into, so it has to live
    // until the listing is written.
    host::HostSession host;
    if (const int failed = startSession(options, Pictures::notShown, &host); failed != kExitFinished) return failed;
    const std::unique_ptr<Session> &session = host.session;
    const Resources &resources = host.resources;
    const int32_t column = host.language;
    if (json) {
        std::cout << "{\"language\": " << languageJson(column) << ", \"commands\": [";
        const char *separator = "";
        for (const CommandHandler *command : session->commands()) {
            std::cout << separator << "{\"id\": " << command->id
                      << ", \"slug\": " << json::quote(Session::slug(command->id))
                      << ", \"name\": " << json::quote(command->name != nullptr ? command->name : "") << "}";
            separator = ", ";
        }
        std::cout << "]}\n" << std::flush;
        // The listing is flushed before the warnings go to stderr, so the two keep their order on
        // a terminal.
        return reportResourceChanges(resources, kExitFinished);
    }
    for (const CommandHandler *command : session->commands()) {
        char slug[24];
        // Pads the slug to 15 columns so that the names line up: "head-alignment" has 14
        // characters and gets one space, "nozzle-check" has 12 and gets three. snprintf cuts a
        // longer slug to what the buffer holds.
        std::snprintf(slug, sizeof slug, "%-15s", std::string(Session::slug(command->id)).c_str());
        std::cout << command->id << "  " << slug << " "
                  << host::visibleText(command->name != nullptr ? command->name : "") << "\n";
    }
    std::cout << std::flush;
    return reportResourceChanges(resources, kExitFinished);
}

bool captureFitsOutput(const std::optional<std::string> &capture, const host::OutputTarget &target,
                       host::Error *error) {
    // True when no capture was named or when the output is the virtual printer. Callers must pass
    // the option as given: a default name filled in beforehand would count as named and refuse
    // every real printer.
    if (!capture || target.kind->name() == "virtual") return true;
    std::string output = host::describeTarget(target);
    // The origin is added because the output may come from somewhere other than this command line,
    // where the user would not look for the conflict.
    if (!target.origin.empty()) output += host::format(_(" (%1$s)"), {target.origin});
    return host::fail(error, host::ErrorKind::usage,
                      host::format(_("--capture names the virtual printer's file, but the output is %1$s; give one "
                                     "of the two"),
                                   {output}));
}

// With no printer named anywhere and exactly one on this machine that may
// be written to, a person at the terminal is offered that printer before the
// run takes the virtual printer; a script keeps the virtual printer. The
// printer's path, or nullopt for the virtual printer; false when the
// question was stopped (Ctrl-C) or its input ended.
bool offerTheOnePrinter(std::optional<std::string> *output) {
    // The error is dropped on purpose: when the default printer cannot be read, or one is set, no
    // question is asked and choosePrinter in runCommand decides and reports.
    Error ignored;
    const std::optional<host::DefaultPrinter> chosen = host::defaultPrinter(&ignored);
    if (!chosen || chosen->source != host::PrinterSource::none) return true;
    std::vector<host::LocalPrinter> writable;
    for (const host::LocalPrinter &printer : host::findLocalPrinters(host::systemRootsFromEnvironment())) {
        if (printer.state == host::NodeState::writable) writable.push_back(printer);
    }
    // With none there is nothing to offer, and with several there is no single one to propose;
    // either way *output stays unset.
    if (writable.size() != 1) return true;
    const host::LocalPrinter &printer = writable.front();
    std::string model = printer.id.manufacturer;
    // The description stands in for a missing model. A manufacturer "Maker" with the model "M1"
    // gives "Maker M1", and with neither text the question shows the device path alone.
    const std::string &name = printer.id.model.empty() ? printer.id.description : printer.id.model;
    if (!name.empty()) model += (model.empty() ? "" : " ") + name;
    const std::string what = model.empty() ? host::visibleText(printer.node)
                                           : host::visibleText(printer.node) + " (" + host::visibleText(model) + ")";
    const std::unique_ptr<LineReader> reader = openStreamReader(std::cin, std::cout);
    std::string line;
    const ReadResult read =
        reader->read(host::format(_("No printer is chosen. Use the printer %1$s? (y/N): "), {what}), &line);
    // The stop request is tested as well as the read, so a Ctrl-C that arrives while a line is
    // being completed still cancels.
    if (read != ReadResult::line || host::stopRequested() != host::StopLevel::none) return false;
    const std::string answer(trim(line));
    // The letter y is accepted in every language, together with the translated one. Any other
    // answer, an empty line included, means no and leaves *output unset.
    if (answer == "y" || answer == "Y" || answer == _("y")) *output = printer.node;
    return true;
}

// Returns the exit status of one maintenance run. The steps go from what touches no printer to
// what does: answers, session, command and target are settled before the engine is checked, and
// the output is opened last, so a mistake in the command line ends the run before anything is
// sent.
int runCommand(const GlobalOptions &options, const RunOptions &run) {
    // From here Ctrl-C and SIGTERM are stop requests (stop_request.h): a
    // stop before the first page leaves the rehearsal or the first choice.
    host::installStopSignals();
    RunSettings settings;
    settings.answers = run.answers;
    settings.defaults = run.defaults;
    const bool stdinTerminal = ::isatty(STDIN_FILENO) == 1;
    // Answers from the command line meet the same limit as the lines of a script; the message
    // counts them from 1.
    for (size_t i = 0; i < settings.answers.size(); ++i) {
        if (settings.answers[i].size() > kMaxAnswer) {
            std::cerr << "vorl: "
                      << host::format(_("answer %1$s is longer than the limit of %2$s"),
                                      {std::to_string(i + 1), host::sizeText(kMaxAnswer)})
                      << "\n";
            return kExitUsage;
        }
    }
    // A script is added to the answers already given. Stdin is read only when there is no script,
    // no answer and no wish for defaults; then a terminal makes the run interactive and anything
    // else is read as a script.
    if (run.script) {
        if (const int read = readAnswers(*run.script, "--script " + *run.script, &settings.answers);
            read != kExitFinished)
            return read;
    } else if (settings.answers.empty() && !settings.defaults) {
        // Without a terminal the answers come from stdin, one line per page.
        if (stdinTerminal) {
            settings.interactive = true;
        } else if (const int read = readAnswers("-", _("the answers on stdin"), &settings.answers);
                   read != kExitFinished) {
            return read;
        }
    }

    host::HostSession host;
    if (const int failed = startSession(options, Pictures::shown, &host); failed != kExitFinished) return failed;
    Session &session = *host.session;
    CommandHandler *command = session.find(run.command);
    if (command == nullptr) {
        std::cerr << "vorl: "
                  << host::format(_("no command \"%1$s\"; the commands are %2$s"),
                                  {host::visibleText(run.command), host::visibleText(session.choices())})
                  << "\n";
        return kExitUsage;
    }

    // A copy, because the offered printer may be filled in and run is not to be changed.
    std::optional<std::string> output = run.output;
    // The offer is made only to a person at the terminal who named neither an output nor a queue.
    // A false return means the question was broken off, not answered with no.
    if (!output && !run.queue && settings.interactive && !offerTheOnePrinter(&output)) {
        std::cerr << _("Cancelled.") << "\n";
        return kExitCancelled;
    }
    Error error;
    // The printer named, else the default printer, else the one offered,
    // else the virtual printer.
    const std::optional<host::OutputTarget> target = host::choosePrinter({output, run.queue, captureFor(run, *command)},
                                                                         host::WithoutPrinter::virtualPrinter, &error);
    // Tested ahead of the chosen target and left without finished, since a JSON object could not
    // be written to a closed stdout either.
    if (host::standardOutputWasClosed()) {
        std::cerr << "vorl: " << _("standard output is closed: pages and messages would be lost; nothing was sent")
                  << "\n";
        return kExitOwnOutput;
    }
    RunRecord record;
    if (run.json) settings.record = &record;

    // Without a target the JSON still names the output asked for, or is empty when none was.
    const std::string outputName = target ? host::targetName(*target) : run.output.value_or("");
    // The exits below go through here, so that with --json a refusal also prints one object
    // carrying its status. A record that the run never filled in reads "stopped".
    const auto finished = [&](int code) {
        if (run.json) {
            if (record.status.empty()) record.status = "stopped";
            std::cout << runJson(std::string(Session::slug(command->id)), outputName, record, code) << std::flush;
        }
        return code;
    };
    // The target is tested before it is dereferenced, and whichever test fails has filled error.
    if (!target || !captureFitsOutput(run.capture, *target, &error)) {
        std::cerr << "vorl: " << host::visibleText(error.message) << "\n";
        return finished(exitCodeFor(error.kind));
    }
    host::RunnerSettings runnerSettings;
    runnerSettings.open.title = "vorl: " + std::string(Session::slug(command->id));
    runnerSettings.historyHost = "vorl";
    // The output's and the stop's notices, wrapped to the terminal's width.
    runnerSettings.notices = writeNotice;
    // What the printer's status speaks against is asked about at the
    // terminal, refused in a script.
    runnerSettings.status.rule = run.ignoreStatus       ? host::StatusRule::warn
                                 : settings.interactive ? host::StatusRule::ask
                                                        : host::StatusRule::refuse;
    host::RunEngine engine(session, *target, runnerSettings);
    // The engine says whether the bytes go to standard output, wherever the
    // choice came from (-o -, VORL_PRINTER, the config).
    const bool toStdout = engine.outputIsStandardOutput();
    // Returned without finished on purpose: stdout is reserved for the printer's bytes here, so no
    // JSON may be mixed into it.
    if (toStdout && run.json) {
        settings.record = nullptr;
        std::cerr << "vorl: " << _("--json and -o - both want stdout; choose one") << "\n";
        return kExitUsage;
    }
    // Printer bytes or JSON on stdout push the pages to stderr.
    const bool pagesOnStderr = toStdout || run.json;
    std::ostream &log = pagesOnStderr ? std::cerr : std::cout;
    // Has to name the same stream as log, because the text written to log is laid out for this
    // descriptor.
    settings.pageFd = pagesOnStderr ? STDERR_FILENO : STDOUT_FILENO;
    settings.images = run.images;
    settings.progress = ::isatty(STDERR_FILENO) == 1;
    // Runs ahead of the rehearsal and of open, so a refusal here leaves the output unopened.
    if (!engine.check(&error)) {
        std::cerr << "vorl: " << host::visibleText(error.message) << "\n";
        return finished(exitCodeFor(error.kind));
    }
    if (!target->note.empty()) std::cerr << noticeText(host::visibleText(target->note), STDERR_FILENO);
    // A script's answers are all known beforehand, so they are tried out first, and one that does
    // not fit ends the run before the output is opened. An interactive run has no answers yet to
    // rehearse.
    if (!settings.interactive) {
        int code = kExitFinished;
        if (!rehearseScript(engine, *command, settings, std::cerr, &code)) return finished(code);
    }
    if (!engine.open(&error)) {
        std::cerr << "vorl: " << host::visibleText(error.message) << "\n";
        return finished(exitCodeFor(error.kind));
    }
    log << terminalText("", host::visibleText(engine.announcement()), settings.pageFd);
    // The calls nest in the order needed: the wizard runs, then the resource changes may replace
    // its status, and finished writes the JSON with the final one.
    return finished(reportResourceChanges(host.resources, runWizard(session, *command, engine, settings, std::cin, log,
                                                                    pagesOnStderr ? stderr : stdout, std::cerr)));
}

// Lists the commands in a captured stream, "-" being stdin. Problems found in the stream and a
// failure to read it both give kExitProblems.
int decodeStream(const std::string &file, bool json) {
    const std::string name = file == "-" ? std::string("stdin") : host::visibleText(file);
    Error error;
    if (json) {
        // The JSON listing is built whole, so its input is read within a limit.
        std::vector<uint8_t> bytes;
        if (!host::readInputFile(file, kMaxDecodeInput, &bytes, &error)) {
            std::cerr << "vorl: decode " << name << ": " << host::visibleText(error.message) << "\n";
            return kExitProblems;
        }
        const host::decode::Listing listing = host::decode::decode(bytes);
        std::cout << listingJson(listing) << std::flush;
        return listing.problems.empty() ? kExitFinished : kExitProblems;
    }
    const bool fromStdin = file == "-";
    const int fd = host::openInputStream(file, &error);
    if (fd < 0) {
        std::cerr << "vorl: decode " << name << ": " << host::visibleText(error.message) << "\n";
        return kExitProblems;
    }
    // The listing is written as the stream is read, in pieces of 64 KiB, so
    // memory does not grow with the capture.
    std::string lines;
    // After a failed write the remaining text is dropped, but decoding goes on, so the problems
    // still count. The failure stays recorded in std::cout, where checkStandardStreams looks for
    // it.
    bool written = true;
    const auto flushLines = [&] {
        if (written && !lines.empty()) written = static_cast<bool>(std::cout.write(lines.data(), std::ssize(lines)));
        lines.clear();
    };
    // The callback collects entries until a buffer's worth is reached, which spares one write per
    // entry. It refers to lines and flushLines, so both must outlive the decoder.
    host::decode::StreamDecoder decoder([&](const host::decode::Entry &entry) {
        lines += host::decode::formatEntry(entry);
        if (lines.size() >= host::kOutputBuffer) flushLines();
    });
    std::vector<uint8_t> buffer(host::kOutputBuffer);
    for (;;) {
        const ssize_t got = host::readInput(fd, buffer.data(), buffer.size(), &error);
        if (got < 0) {
            // Saved at once, because close and the writes below may change errno.
            const int cause = errno;
            // Stdin was not opened here and stays open.
            if (!fromStdin) ::close(fd);
            // What was decoded before the failure is written first, so the listing shows how far
            // the reading came.
            flushLines();
            std::cerr << "vorl: decode " << name << ": "
                      << (error.kind == ErrorKind::cancelled
                              ? error.message
                              : host::format(_("cannot read the file: %1$s"), {errnoText(cause)}))
                      << "\n";
            return kExitProblems;
        }
        if (got == 0) break;
        decoder.feed(std::span(buffer.data(), static_cast<size_t>(got)));
    }
    if (!fromStdin) ::close(fd);
    // finish comes before formatEnd, so any entry it still hands to the callback stands ahead of
    // the closing text.
    const host::decode::Listing listing = decoder.finish();
    lines += host::decode::formatEnd(listing);
    flushLines();
    std::cout.flush();
    // Problems that were counted but not kept in the list fail the run as well.
    return listing.problems.empty() && listing.droppedProblems == 0 ? kExitFinished : kExitProblems;
}

// Flushes both streams and returns code, or kExitOwnOutput when output was lost. It has to run
// after the last output, since a full disk or a closed pipe may show only at the flush.
int checkStandardStreams(int code) {
    std::cout.flush();
    // Cleared so that outError holds the cause of this flush alone. A failure from an earlier
    // write leaves it at 0, and the message then gives no cause.
    errno = 0;
    const bool outFlushed = std::fflush(stdout) == 0;
    const int outError = errno;
    const bool stdoutWasClosed = host::standardOutputWasClosed();
    const bool outFailed = stdoutWasClosed || !outFlushed || std::ferror(stdout) != 0 || !std::cout;
    std::cerr.flush();
    const bool errFailed = std::fflush(stderr) != 0 || std::ferror(stderr) != 0 || !std::cerr;
    // A closed terminal takes nothing more, and that fails nothing.
    if ((!outFailed && !errFailed) || host::terminalHungUp()) return code;
    // run said so already, before the first page.
    if (outFailed && !(stdoutWasClosed && code == kExitOwnOutput)) {
        std::string message = "vorl: cannot write standard output";
        if (stdoutWasClosed) {
            message += ": it is closed";
        } else if (outError != 0) {
            message += ": " + errnoText(outError);
        }
        message += "\n";
        // stderr may be what failed too; then nothing can be said.
        if (::write(STDERR_FILENO, message.data(), message.size()) < 0) return kExitOwnOutput;
    }
    // A status above kExitUsage is kept, so the lost output does not hide it; the others become
    // kExitOwnOutput.
    return code <= kExitUsage ? kExitOwnOutput : code;
}

}  // namespace vorl::app
