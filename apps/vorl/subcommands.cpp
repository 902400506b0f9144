#include "subcommands.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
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
#include "visible_text.h"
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
                std::cerr << "vorl: " << row.option << " " << host::visibleText(*given) << ": cannot read the file\n";
                return false;
            }
            path = *given;
        } else if (!host::isReadableResource(path)) {
            std::cerr << "vorl: note: " << host::visibleText(path) << " not found; " << row.missing << "\n";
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
        std::cerr << "vorl: cannot load the plug-in " << host::visibleText((*plugin)->path()) << ": "
                  << host::visibleText((*plugin)->error()) << "\n";
        return kExitPlugin;
    }
    *session = std::make_unique<Session>(**plugin);
    if (!(*session)->start(*language, resources, &error)) {
        std::cerr << "vorl: " << host::visibleText(error.message) << "\n";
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

// "vorl-capture.prn" -> "vorl-capture.txt".
std::string listingPathFor(const std::string &capture) {
    const size_t slash = capture.rfind('/');
    const size_t dot = capture.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1))
        return capture.substr(0, dot) + ".txt";
    return capture + ".txt";
}

// Everything on a descriptor (stdin for "decode -"); false on a read error.
bool readAll(int fd, std::vector<uint8_t> *bytes) {
    uint8_t buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) return true;
        if (got < 0 && errno != EINTR) return false;
        if (got > 0) bytes->insert(bytes->end(), buffer, buffer + got);
    }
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
        std::printf("%d  %-15s %s\n", command->id, std::string(Session::slug(command->id)).c_str(),
                    host::visibleText(command->name).c_str());
    }
    return kExitFinished;
}

int runCommand(const GlobalOptions &options, const RunOptions &run) {
    RunSettings settings;
    settings.answers = run.answers;
    settings.defaults = run.defaults;
    const bool stdinTerminal = ::isatty(STDIN_FILENO) == 1;
    if (run.script) {
        std::ifstream file;
        if (*run.script != "-") {
            file.open(*run.script);
            if (!file) {
                std::cerr << "vorl: --script " << host::visibleText(*run.script) << ": cannot read the file\n";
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
        std::cerr << "vorl: no command \"" << host::visibleText(run.command) << "\"; the commands are "
                  << host::visibleText(session->choices()) << "\n";
        return kExitUsage;
    }

    const bool toStdout = run.output && *run.output == "-";
    // Printer bytes on stdout push the pages to stderr.
    std::ostream &log = toStdout ? std::cerr : std::cout;
    settings.pageFd = toStdout ? STDERR_FILENO : STDOUT_FILENO;
    settings.images = run.images;
    settings.progress = ::isatty(STDERR_FILENO) == 1;
    if (!settings.interactive) {
        int code = kExitFinished;
        if (!rehearseScript(*session, *command, &settings, std::cerr, &code)) return code;
    }

    Error error;
    std::unique_ptr<PrinterOutput> output =
        toStdout     ? host::openStdoutOutput()
        : run.output ? host::openPathOutput(*run.output, &error)
                     : host::openVirtualPrinter(run.capture, listingPathFor(run.capture), &error);
    if (!output) {
        std::cerr << "vorl: " << host::visibleText(error.message) << "\n";
        return exitCodeFor(error.kind);
    }
    return runWizard(*session, *command, *output, settings, std::cin, log, toStdout ? stderr : stdout, std::cerr);
}

int decodeStream(const std::string &file) {
    std::vector<uint8_t> bytes;
    if (file == "-") {
        if (!readAll(STDIN_FILENO, &bytes)) {
            std::cerr << "vorl: decode: cannot read stdin\n";
            return kExitProblems;
        }
    } else {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::cerr << "vorl: decode " << host::visibleText(file) << ": cannot read the file\n";
            return kExitProblems;
        }
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const host::decode::Listing listing = host::decode::decode(bytes);
    std::cout << host::decode::formatListing(listing) << std::flush;
    return listing.problems.empty() ? kExitFinished : kExitProblems;
}

}  // namespace vorl::app
