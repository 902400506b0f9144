#include "apps/vorl/subcommands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>

#include "apps/vorl/answers.h"
#include "apps/vorl/bmp.h"
#include "hostlib/decode.h"
#include "apps/vorl/exit_codes.h"
#include "hostlib/host_services.h"
#include "hostlib/i18n.h"
#include "hostlib/input_file.h"
#include "apps/vorl/json.h"
#include "apps/vorl/languages.h"
#include "hostlib/plugin.h"
#include "hostlib/printer_output.h"
#ifdef VORL_HAVE_CUPS
#include "hostlib/queue_output.h"
#endif
#include "hostlib/session.h"
#include "hostlib/visible_text.h"
#include "hostlib/stop_request.h"
#include "apps/vorl/wizard.h"

namespace vorl::app {

namespace {

using host::Error;
using host::PrinterOutput;
using host::Resources;
using host::Session;

// What the program reads into memory at most (docs/vorl.md, "Limits").
constexpr uint64_t kMaxScript = 1024 * 1024;             // the answers of --script or stdin
constexpr uint64_t kMaxAnswer = 16 * 1024;               // one answer
constexpr uint64_t kMaxDecodeInput = 256 * 1024 * 1024;  // the stream that decode reads

struct ResourceRow {
    const char *option;
    std::optional<std::string> GlobalOptions::*given;
    std::string Resources::*path;
    const char *missing;  // what happens without the file (marked, translated where shown)
    bool picture;         // a BMP the result page shows
};

constexpr ResourceRow kResources[] = {
    {"--catalogue", &GlobalOptions::catalogue, &Resources::catalogue, N_("every text stays in English"), false},
    {"--sheet-black", &GlobalOptions::sheetBlack, &Resources::sheetBlack,
     N_("the black sheet is printed without its data"), false},
    {"--sheet-color", &GlobalOptions::sheetColor, &Resources::sheetColor,
     N_("the color sheet is printed without its data"), false},
    {"--sample-good", &GlobalOptions::sampleGood, &Resources::sampleGood, N_("the image \"Good\" is not shown"), true},
    {"--sample-clean", &GlobalOptions::sampleClean, &Resources::sampleClean,
     N_("the image \"Cleaning needed\" is not shown"), true},
};

// Why the file cannot serve as the resource of row: not a regular file that
// reads, or a picture that cannot be drawn (found now, not on the result
// page after the nozzle check pattern has been printed).
bool checkResource(const ResourceRow &row, const std::string &path, Error *error) {
    if (!host::checkResourceFile(path, error)) return false;
    if (row.picture && !readBmp(path, error)) {
        error->message = host::format(_("not a picture that can be shown: %1$s"), {error->message});
        return false;
    }
    return true;
}

// The resources to name: options first, shipped defaults after. A file named
// on the command line must be a regular file that reads (and a picture must
// be one); a default that is missing or unusable is only noted.
bool chooseResources(const GlobalOptions &options, Resources *resources) {
    *resources = host::defaultResources();
    for (const ResourceRow &row : kResources) {
        const std::optional<std::string> &given = options.*row.given;
        std::string &path = (*resources).*row.path;
        Error error;
        if (given) {
            if (!checkResource(row, *given, &error)) {
                std::cerr << "vorl: " << row.option << " " << host::visibleText(*given) << ": "
                          << host::visibleText(error.message) << "\n";
                return false;
            }
            path = *given;
        } else if (!checkResource(row, path, &error)) {
            std::cerr << "vorl: "
                      << host::format(_("note: %1$s: %2$s; %3$s"),
                                      {host::visibleText(path), host::visibleText(error.message), _(row.missing)})
                      << "\n";
        }
    }
    return true;
}

std::optional<int32_t> chooseLanguage(const GlobalOptions &options) {
    if (!options.language) {
        const LanguageChoice choice = languageFromEnvironment();
        if (!choice.note.empty()) std::cerr << "vorl: note: " << choice.note << "\n";
        return choice.column;
    }
    const std::optional<int32_t> column = parseLanguage(*options.language);
    if (!column) {
        std::cerr << "vorl: --language " << host::visibleText(*options.language) << ": "
                  << host::format(_("not a language; use one of %1$s"), {languageChoices()}) << "\n";
    }
    return column;
}

}  // namespace

int startSession(const GlobalOptions &options, std::unique_ptr<host::Plugin> *plugin, std::unique_ptr<Session> *session,
                 int32_t *column, Resources *chosen) {
    Error error;
    if (!host::sourceDateEpoch(&error) && !error.message.empty()) {
        std::cerr << "vorl: " << host::visibleText(error.message) << "\n";
        return exitCodeFor(error.kind);
    }
    const std::optional<int32_t> language = chooseLanguage(options);
    Resources resources;
    if (!language || !chooseResources(options, &resources)) return kExitUsage;
    if (column != nullptr) *column = *language;
    *plugin = std::make_unique<host::Plugin>(pluginPath(options));
    if (!(*plugin)->ok()) {
        std::cerr << "vorl: "
                  << host::format(_("cannot load the plug-in %1$s: %2$s"),
                                  {host::visibleText((*plugin)->path()), host::visibleText((*plugin)->error())})
                  << "\n";
        return kExitPlugin;
    }
    *session = std::make_unique<Session>(**plugin);
    if (!(*session)->start(*language, resources, &error)) {
        std::cerr << "vorl: " << host::visibleText(error.message) << "\n";
        return exitCodeFor(error.kind);
    }
    if (chosen != nullptr) *chosen = resources;
    return kExitFinished;
}

namespace {

// The answers of a script (path, or "-" for stdin) appended to *answers, one
// per line, within the limits; false after saying why, named by what.
bool readAnswers(const std::string &path, const std::string &what, std::vector<std::string> *answers) {
    std::vector<uint8_t> text;
    std::vector<std::string> lines;
    Error error;
    if (!host::readInputFile(path, kMaxScript, &text, &error) || !host::splitLines(text, kMaxAnswer, &lines, &error)) {
        std::cerr << "vorl: " << host::visibleText(what) << ": " << host::visibleText(error.message) << "\n";
        return false;
    }
    for (std::string &line : lines) {
        // Blank lines separate nothing: each answer is one page.
        if (!trim(line).empty()) answers->push_back(std::move(line));
    }
    return true;
}

// The virtual printer's capture for a run: --capture, else named by the
// command ("vorl-head-alignment.prn"), the same name at every run.
std::string captureFor(const RunOptions &run, const CommandHandler &command) {
    return run.capture.value_or("vorl-" + std::string(Session::slug(command.id)) + ".prn");
}

constexpr std::string_view kQueuePrefix = "cups:";

std::string languageJson(int32_t column) {
    for (const Language &language : kLanguages) {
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
    const std::vector<host::ResourceChange> changes = host::takeResourceChanges();
    for (const host::ResourceChange &change : changes) {
        std::string role = "the resource";
        for (const host::ResourceSlot &slot : host::resourceSlots()) {
            if (resources.*slot.path == change.path) role = slot.role;
        }
        std::cerr << "vorl: "
                  << host::format(_("warning: %1$s %2$s changed while it was read (%3$s bytes when opened, %4$s when "
                                    "closed): what the plug-in sent or showed is not the file that was checked"),
                                  {role, host::visibleText(change.path), std::to_string(change.sizeAtOpen),
                                   std::to_string(change.sizeAtClose)})
                  << "\n";
    }
    return !changes.empty() && code == kExitFinished ? kExitResourceChanged : code;
}

// The output, capture or listing that is one of the resources, refused
// before any page: false after saying so.
bool outputsAreNotResources(const RunOptions &run, const std::string &capture, const Resources &resources) {
    Error error;
    const bool apart =
        run.queue || (run.output && run.output->starts_with("cups:")) ? true
        : !run.output ? host::checkOutputNotResource("the capture", capture, resources, &error) &&
                            host::checkOutputNotResource("the listing", listingPathFor(capture), resources, &error)
        : *run.output == "-" ? host::checkOutputNotResource("the output", STDOUT_FILENO, resources, &error)
                             : host::checkOutputNotResource("the output", *run.output, resources, &error);
    if (!apart) std::cerr << "vorl: " << host::visibleText(error.message) << "\n";
    return apart;
}

// The line that says, before the first page, where the bytes go.
std::string outputLine(const PrinterOutput &output, const std::string &path) {
    switch (output.kind()) {
        case host::OutputKind::virtualPrinter:
            return host::format(_("output: virtual printer \u2014 nothing reaches a printer (use -o /dev/usb/lp0 or "
                                  "--queue NAME); capture %1$s"),
                                {path});
        case host::OutputKind::file:
            return host::format(_("output: the file %1$s \u2014 nothing reaches a printer until it is sent"),
                                {output.name()});
        case host::OutputKind::printer:
        case host::OutputKind::nowhere:
            break;
    }
    return host::format(_("output: %1$s \u2014 the printer behind it receives the jobs"), {output.name()});
}

// The kind the output of run will have, before it is opened.
host::OutputKind plannedKind(const RunOptions &run) {
    if (run.queue || (run.output && run.output->starts_with("cups:"))) return host::OutputKind::printer;
    if (!run.output) return host::OutputKind::virtualPrinter;
    struct stat info {};
    const bool known =
        *run.output == "-" ? ::fstat(STDOUT_FILENO, &info) == 0 : ::stat(run.output->c_str(), &info) == 0;
    if (known && !S_ISREG(info.st_mode)) return host::OutputKind::printer;
    return host::OutputKind::file;
}

// "-o lp0": most likely a device meant, but it writes a file of that name.
void noteDeviceTypo(const std::string &path) {
    if (path == "-" || path.find('/') != std::string::npos) return;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode))) return;
    char cwd[4096];
    const std::string where = ::getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) : std::string(".");
    std::cerr << "vorl: "
              << host::format(_("note: -o %1$s is not a device: the job goes into a file named %1$s in %2$s (a "
                                "printer is a device such as /dev/usb/lp0)"),
                              {host::visibleText(path), host::visibleText(where)})
              << "\n";
}

bool namesRealPrinter(const RunOptions &run) { return run.output.has_value() || run.queue.has_value(); }

std::unique_ptr<PrinterOutput> openRunOutput(const RunOptions &run, const std::string &capture,
                                             const std::string &title, Error *error) {
    std::optional<std::string> queue = run.queue;
    if (run.output && run.output->starts_with(kQueuePrefix)) {
        if (queue) {
            host::fail(error, host::ErrorKind::usage, _("give the queue once: --queue or -o cups:NAME"));
            return nullptr;
        }
        queue = run.output->substr(kQueuePrefix.size());
    } else if (queue && run.output) {
        host::fail(error, host::ErrorKind::usage, _("--queue and -o name two printers; give one"));
        return nullptr;
    }
    if (queue) {
#ifdef VORL_HAVE_CUPS
        // Long enough for a printer to take a job, short enough not to hang on one that never does.
        return host::QueueOutput::open(*queue, title, std::chrono::minutes(2), error);
#else
        (void)title;
        host::fail(error, host::ErrorKind::usage,
                   _("this vorl was built without CUPS (VORL_WITH_CUPS=OFF): no --queue"));
        return nullptr;
#endif
    }
    if (run.output && *run.output == "-") return host::openStdoutOutput(error);
    if (run.output) return host::openPathOutput(*run.output, error);
    return host::openVirtualPrinter(capture, listingPathFor(capture), error);
}

// "vorl-nozzle-check.prn" -> "vorl-nozzle-check.txt"; a capture that is
// itself a .txt gets "NAME.listing.txt", so the two never meet.
std::string listingPathFor(const std::string &capture) {
    const size_t slash = capture.rfind('/');
    const size_t dot = capture.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    if (hasExtension && capture.substr(dot) == ".txt") return capture.substr(0, dot) + ".listing.txt";
    if (hasExtension) return capture.substr(0, dot) + ".txt";
    return capture + ".txt";
}

namespace {

bool stdoutWasClosed = false;

std::string errnoText(int error) {
    return std::string(std::strerror(error)) + " (errno " + std::to_string(error) + ")";
}

}  // namespace

std::string pluginPath(const GlobalOptions &options) {
    return options.plugin.empty() ? host::defaultPluginPath() : options.plugin;
}

int listCommands(const GlobalOptions &options, bool json) {
    std::unique_ptr<host::Plugin> plugin;
    std::unique_ptr<Session> session;
    Resources resources;
    int32_t column = 0;
    if (const int failed = startSession(options, &plugin, &session, &column, &resources); failed != kExitFinished)
        return failed;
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
        return reportResourceChanges(resources, kExitFinished);
    }
    for (const CommandHandler *command : session->commands()) {
        char slug[24];
        std::snprintf(slug, sizeof slug, "%-15s", std::string(Session::slug(command->id)).c_str());
        std::cout << command->id << "  " << slug << " "
                  << host::visibleText(command->name != nullptr ? command->name : "") << "\n";
    }
    std::cout << std::flush;
    return reportResourceChanges(resources, kExitFinished);
}

int runCommand(const GlobalOptions &options, const RunOptions &run) {
    // From here Ctrl-C and SIGTERM are stop requests (stop_request.h): a
    // stop before the first page leaves the rehearsal or the first choice.
    host::installStopSignals();
    RunSettings settings;
    settings.answers = run.answers;
    settings.defaults = run.defaults;
    const bool stdinTerminal = ::isatty(STDIN_FILENO) == 1;
    for (size_t i = 0; i < settings.answers.size(); ++i) {
        if (settings.answers[i].size() > kMaxAnswer) {
            std::cerr << "vorl: "
                      << host::format(_("answer %1$s is longer than the limit of %2$s"),
                                      {std::to_string(i + 1), host::sizeText(kMaxAnswer)})
                      << "\n";
            return kExitUsage;
        }
    }
    if (run.script) {
        if (!readAnswers(*run.script, "--script " + *run.script, &settings.answers)) return kExitUsage;
    } else if (settings.answers.empty() && !settings.defaults) {
        // Without a terminal the answers come from stdin, one line per page.
        if (stdinTerminal) {
            settings.interactive = true;
        } else if (!readAnswers("-", _("the answers on stdin"), &settings.answers)) {
            return kExitUsage;
        }
    }

    std::unique_ptr<host::Plugin> plugin;
    std::unique_ptr<Session> session;
    Resources resources;
    if (const int failed = startSession(options, &plugin, &session, nullptr, &resources); failed != kExitFinished)
        return failed;
    CommandHandler *command = session->find(run.command);
    if (command == nullptr) {
        std::cerr << "vorl: "
                  << host::format(_("no command \"%1$s\"; the commands are %2$s"),
                                  {host::visibleText(run.command), host::visibleText(session->choices())})
                  << "\n";
        return kExitUsage;
    }

    const bool toStdout = run.output && *run.output == "-";
    if (stdoutWasClosed) {
        std::cerr << "vorl: " << _("standard output is closed: pages and messages would be lost; nothing was sent")
                  << "\n";
        return kExitOwnOutput;
    }
    if (toStdout && run.json) {
        std::cerr << "vorl: " << _("--json and -o - both want stdout; choose one") << "\n";
        return kExitUsage;
    }
    // Printer bytes or JSON on stdout push the pages to stderr.
    const bool pagesOnStderr = toStdout || run.json;
    std::ostream &log = pagesOnStderr ? std::cerr : std::cout;
    settings.pageFd = pagesOnStderr ? STDERR_FILENO : STDOUT_FILENO;
    settings.images = run.images;
    settings.progress = ::isatty(STDERR_FILENO) == 1;
    RunRecord record;
    if (run.json) settings.record = &record;

    const std::string capture = captureFor(run, *command);
    if (!outputsAreNotResources(run, capture, resources)) return kExitUsage;
    if (run.output) noteDeviceTypo(*run.output);
    const std::string outputName = run.queue ? "cups:" + *run.queue : run.output ? *run.output : capture;
    const auto finished = [&](int code) {
        if (run.json) {
            if (record.status.empty()) record.status = "stopped";
            std::cout << runJson(std::string(Session::slug(command->id)), outputName, record, code) << std::flush;
        }
        return code;
    };

    const host::OutputKind kind = plannedKind(run);
    if (!settings.interactive) {
        int code = kExitFinished;
        if (!rehearseScript(*session, *command, &settings, kind, std::cerr, &code)) return finished(code);
        host::expectJobSizes(settings.jobBytes);
    }

    Error error;
    std::unique_ptr<PrinterOutput> output =
        openRunOutput(run, capture, "vorl: " + std::string(Session::slug(command->id)), &error);
    if (!output) {
        std::cerr << "vorl: " << host::visibleText(error.message) << "\n";
        return finished(exitCodeFor(error.kind));
    }
    log << host::visibleText(outputLine(*output, capture)) << "\n";
    return finished(reportResourceChanges(resources, runWizard(*session, *command, *output, settings, std::cin, log,
                                                               pagesOnStderr ? stderr : stdout, std::cerr)));
}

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
    bool written = true;
    const auto flushLines = [&] {
        if (written && !lines.empty()) written = static_cast<bool>(std::cout.write(lines.data(), std::ssize(lines)));
        lines.clear();
    };
    host::decode::StreamDecoder decoder([&](const host::decode::Entry &entry) {
        lines += host::decode::formatEntry(entry);
        if (lines.size() >= host::kOutputBuffer) flushLines();
    });
    std::vector<uint8_t> buffer(host::kOutputBuffer);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int cause = errno;
            if (!fromStdin) ::close(fd);
            flushLines();
            std::cerr << "vorl: decode " << name << ": "
                      << host::format(_("cannot read the file: %1$s"), {errnoText(cause)}) << "\n";
            return kExitProblems;
        }
        if (got == 0) break;
        decoder.feed(std::span(buffer.data(), static_cast<size_t>(got)));
    }
    if (!fromStdin) ::close(fd);
    const host::decode::Listing listing = decoder.finish();
    lines += host::decode::formatEnd(listing);
    flushLines();
    std::cout.flush();
    return listing.problems.empty() && listing.droppedProblems == 0 ? kExitFinished : kExitProblems;
}

void guardStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
        if (fd == STDOUT_FILENO) stdoutWasClosed = true;
    }
}

int checkStandardStreams(int code) {
    std::cout.flush();
    errno = 0;
    const bool outFlushed = std::fflush(stdout) == 0;
    const int outError = errno;
    const bool outFailed = stdoutWasClosed || !outFlushed || std::ferror(stdout) != 0 || !std::cout;
    std::cerr.flush();
    const bool errFailed = std::fflush(stderr) != 0 || std::ferror(stderr) != 0 || !std::cerr;
    if (!outFailed && !errFailed) return code;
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
    return code <= kExitUsage ? kExitOwnOutput : code;
}

}  // namespace vorl::app
