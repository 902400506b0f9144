#include "subcommands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>

#include "answers.h"
#include "decode.h"
#include "exit_codes.h"
#include "host_services.h"
#include "languages.h"
#include "plugin.h"
#include "printer_output.h"
#include "session.h"
#include "stop_request.h"
#include "wizard.h"

namespace vorl::app {

namespace {

using host::Error;
using host::PrinterOutput;
using host::Resources;
using host::Session;

struct ResourceRow {
    const char *option;
    std::optional<std::string> GlobalOptions::*given;
    std::string Resources::*path;
    const char *missing;  // what happens without the file
};

constexpr ResourceRow kResources[] = {
    {"--catalogue", &GlobalOptions::catalogue, &Resources::catalogue, "every text stays in English"},
    {"--sheet-black", &GlobalOptions::sheetBlack, &Resources::sheetBlack,
     "the black sheet is printed without its data"},
    {"--sheet-color", &GlobalOptions::sheetColor, &Resources::sheetColor,
     "the color sheet is printed without its data"},
    {"--sample-good", &GlobalOptions::sampleGood, &Resources::sampleGood, "the image \"Good\" is not shown"},
    {"--sample-clean", &GlobalOptions::sampleClean, &Resources::sampleClean,
     "the image \"Cleaning needed\" is not shown"},
};

// The resources to name: options first, shipped defaults after. A file named
// on the command line must be readable; a missing default is only noted.
bool chooseResources(const GlobalOptions &options, Resources *resources) {
    *resources = host::defaultResources();
    for (const ResourceRow &row : kResources) {
        const std::optional<std::string> &given = options.*row.given;
        std::string &path = (*resources).*row.path;
        if (given) {
            if (!host::isReadableResource(*given)) {
                std::cerr << "vorl: " << row.option << " " << *given << ": cannot read the file\n";
                return false;
            }
            path = *given;
        } else if (!host::isReadableResource(path)) {
            std::cerr << "vorl: note: " << path << " not found; " << row.missing << "\n";
        }
    }
    return true;
}

std::optional<int32_t> chooseLanguage(const GlobalOptions &options) {
    if (!options.language) return languageFromLocale(messageLocale());
    const std::optional<int32_t> column = parseLanguage(*options.language);
    if (!column) {
        std::cerr << "vorl: --language " << *options.language << ": not a language; use one of " << languageChoices()
                  << "\n";
    }
    return column;
}

// Loads the plug-in and starts a session; the exit code when that fails.
int startSession(const GlobalOptions &options, std::unique_ptr<host::Plugin> *plugin,
                 std::unique_ptr<Session> *session) {
    Error error;
    if (!host::sourceDateEpoch(&error) && !error.message.empty()) {
        std::cerr << "vorl: " << error.message << "\n";
        return exitCodeFor(error.kind);
    }
    const std::optional<int32_t> language = chooseLanguage(options);
    Resources resources;
    if (!language || !chooseResources(options, &resources)) return kExitUsage;
    *plugin = std::make_unique<host::Plugin>(pluginPath(options));
    if (!(*plugin)->ok()) {
        std::cerr << "vorl: cannot load the plug-in " << (*plugin)->path() << ": " << (*plugin)->error() << "\n";
        return kExitPlugin;
    }
    *session = std::make_unique<Session>(**plugin);
    if (!(*session)->start(*language, resources, &error)) {
        std::cerr << "vorl: " << error.message << "\n";
        return exitCodeFor(error.kind);
    }
    return kExitFinished;
}

std::vector<std::string> readLines(std::istream &in) {
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        // Blank lines separate nothing: each answer is one page.
        if (!trim(line).empty()) lines.push_back(line);
    }
    return lines;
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

bool stdoutWasClosed = false;

std::string errnoText(int error) {
    return std::string(std::strerror(error)) + " (errno " + std::to_string(error) + ")";
}

// The line that says, before the first page, where the bytes go.
std::string outputLine(const PrinterOutput &output, const std::string &path) {
    switch (output.kind()) {
        case host::OutputKind::virtualPrinter:
            return "output: virtual printer \u2014 nothing reaches a printer (use -o /dev/usb/lp0 or --queue NAME); "
                   "capture " +
                   path;
        case host::OutputKind::file:
            return "output: the file " + output.name() + " \u2014 nothing reaches a printer until it is sent";
        case host::OutputKind::printer:
        case host::OutputKind::nowhere:
            break;
    }
    return "output: " + output.name() + " \u2014 the printer behind it receives the jobs";
}

// The kind the output of run will have, before it is opened.
host::OutputKind plannedKind(const RunOptions &run) {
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
    std::cerr << "vorl: note: -o " << path << " is not a device: the job goes into a file named " << path << " in "
              << where << " (a printer is a device such as /dev/usb/lp0)\n";
}

}  // namespace

std::string pluginPath(const GlobalOptions &options) {
    return options.plugin.empty() ? host::defaultPluginPath() : options.plugin;
}

int listCommands(const GlobalOptions &options) {
    std::unique_ptr<host::Plugin> plugin;
    std::unique_ptr<Session> session;
    if (const int failed = startSession(options, &plugin, &session); failed != kExitFinished) return failed;
    for (const CommandHandler *command : session->commands()) {
        char line[64];
        std::snprintf(line, sizeof line, "%d  %-15s ", command->id, std::string(Session::slug(command->id)).c_str());
        std::cout << line << command->name << "\n";
    }
    return kExitFinished;
}

int runCommand(const GlobalOptions &options, const RunOptions &run) {
    // From here Ctrl-C and SIGTERM are stop requests (stop_request.h): a
    // stop before the first page leaves the rehearsal or the first choice.
    host::installStopSignals();
    RunSettings settings;
    settings.answers = run.answers;
    settings.defaults = run.defaults;
    const bool stdinTerminal = ::isatty(STDIN_FILENO) == 1;
    if (run.script) {
        std::ifstream file;
        if (*run.script != "-") {
            file.open(*run.script);
            if (!file) {
                std::cerr << "vorl: --script " << *run.script << ": cannot read the file\n";
                return kExitUsage;
            }
        }
        for (std::string &line : readLines(*run.script == "-" ? std::cin : file))
            settings.answers.push_back(std::move(line));
    } else if (settings.answers.empty() && !settings.defaults) {
        // Without a terminal the answers come from stdin, one line per page.
        if (stdinTerminal) {
            settings.interactive = true;
        } else {
            settings.answers = readLines(std::cin);
        }
    }

    std::unique_ptr<host::Plugin> plugin;
    std::unique_ptr<Session> session;
    if (const int failed = startSession(options, &plugin, &session); failed != kExitFinished) return failed;
    CommandHandler *command = session->find(run.command);
    if (command == nullptr) {
        std::cerr << "vorl: no command \"" << run.command << "\"; the commands are " << session->choices() << "\n";
        return kExitUsage;
    }

    const bool toStdout = run.output && *run.output == "-";
    if (stdoutWasClosed) {
        std::cerr << "vorl: standard output is closed: pages and messages would be lost; nothing was sent\n";
        return kExitOwnOutput;
    }
    // Printer bytes on stdout push the pages to stderr.
    std::ostream &log = toStdout ? std::cerr : std::cout;
    settings.terminal = probeTerminal(toStdout ? STDERR_FILENO : STDOUT_FILENO);
    settings.progress = ::isatty(STDERR_FILENO) == 1;

    const std::string capture = run.capture.value_or("vorl-" + std::string(Session::slug(command->id)) + ".prn");
    const std::string listing = listingPathFor(capture);
    Error error;
    const std::vector<std::string> outputs = run.output
                                                 ? std::vector<std::string>{toStdout ? "/dev/stdout" : *run.output}
                                                 : std::vector<std::string>{capture, listing};
    for (const std::string &path : outputs) {
        if (!host::checkOutputNotResource(path, session->resources(), &error)) {
            std::cerr << "vorl: " << error.message << "\n";
            return exitCodeFor(error.kind);
        }
    }
    if (run.output) noteDeviceTypo(*run.output);

    const host::OutputKind kind = plannedKind(run);
    if (!settings.interactive) {
        int code = kExitFinished;
        std::vector<uint64_t> jobs;
        if (!rehearseScript(*session, *command, settings, kind, std::cerr, &code, &jobs)) return code;
        host::expectJobSizes(std::move(jobs));
    }

    std::unique_ptr<PrinterOutput> output = toStdout     ? host::openStdoutOutput(&error)
                                            : run.output ? host::openPathOutput(*run.output, &error)
                                                         : host::openVirtualPrinter(capture, listing, &error);
    if (!output) {
        std::cerr << "vorl: " << error.message << "\n";
        return exitCodeFor(error.kind);
    }
    log << outputLine(*output, capture) << "\n";
    return runWizard(*session, *command, *output, settings, std::cin, log, std::cerr);
}

int decodeStream(const std::string &file) {
    const bool fromStdin = file == "-";
    const int fd = fromStdin ? STDIN_FILENO : ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    const std::string name = fromStdin ? std::string("stdin") : file;
    if (fd < 0) {
        std::cerr << "vorl: decode " << name << ": cannot read the file: " << errnoText(errno) << "\n";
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
            std::cerr << "vorl: decode " << name << ": cannot read the file: " << errnoText(cause) << "\n";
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
