#include "subcommands.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>

#include "answers.h"
#include "bmp.h"
#include "decode.h"
#include "exit_codes.h"
#include "host_services.h"
#include "input_file.h"
#include "languages.h"
#include "plugin.h"
#include "printer_output.h"
#include "session.h"
#include "wizard.h"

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
    const char *missing;  // what happens without the file
    bool picture;         // a BMP the result page shows
};

constexpr ResourceRow kResources[] = {
    {"--catalogue", &GlobalOptions::catalogue, &Resources::catalogue, "every text stays in English", false},
    {"--sheet-black", &GlobalOptions::sheetBlack, &Resources::sheetBlack, "the black sheet is printed without its data",
     false},
    {"--sheet-color", &GlobalOptions::sheetColor, &Resources::sheetColor, "the color sheet is printed without its data",
     false},
    {"--sample-good", &GlobalOptions::sampleGood, &Resources::sampleGood, "the image \"Good\" is not shown", true},
    {"--sample-clean", &GlobalOptions::sampleClean, &Resources::sampleClean,
     "the image \"Cleaning needed\" is not shown", true},
};

// Why the file cannot serve as the resource of row: not a regular file that
// reads, or a picture that cannot be drawn (found now, not on the result
// page after the nozzle check pattern has been printed).
bool checkResource(const ResourceRow &row, const std::string &path, Error *error) {
    if (!host::checkResourceFile(path, error)) return false;
    if (row.picture && !readBmp(path, error)) {
        error->message = "not a picture that can be shown: " + error->message;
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
                std::cerr << "vorl: " << row.option << " " << *given << ": " << error.message << "\n";
                return false;
            }
            path = *given;
        } else if (!checkResource(row, path, &error)) {
            std::cerr << "vorl: note: " << path << ": " << error.message << "; " << row.missing << "\n";
        }
    }
    return true;
}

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
        std::cerr << "vorl: warning: " << role << " " << change.path << " changed while it was read ("
                  << change.sizeAtOpen << " bytes when opened, " << change.sizeAtClose
                  << " when closed): what the plug-in sent or showed is not the file that was checked\n";
    }
    return !changes.empty() && code == kExitFinished ? kExitResourceChanged : code;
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

// Loads the plug-in and starts a session with the resources it names in
// *resources; the exit code when that fails.
int startSession(const GlobalOptions &options, std::unique_ptr<host::Plugin> *plugin, std::unique_ptr<Session> *session,
                 Resources *resources) {
    Error error;
    if (!host::sourceDateEpoch(&error) && !error.message.empty()) {
        std::cerr << "vorl: " << error.message << "\n";
        return exitCodeFor(error.kind);
    }
    const std::optional<int32_t> language = chooseLanguage(options);
    if (!language || !chooseResources(options, resources)) return kExitUsage;
    *plugin = std::make_unique<host::Plugin>(pluginPath(options));
    if (!(*plugin)->ok()) {
        std::cerr << "vorl: cannot load the plug-in " << (*plugin)->path() << ": " << (*plugin)->error() << "\n";
        return kExitPlugin;
    }
    *session = std::make_unique<Session>(**plugin);
    if (!(*session)->start(*language, *resources, &error)) {
        std::cerr << "vorl: " << error.message << "\n";
        return exitCodeFor(error.kind);
    }
    return kExitFinished;
}

// The answers of a script (path, or "-" for stdin) appended to *answers, one
// per line, within the limits; false after saying why, named by what.
bool readAnswers(const std::string &path, const std::string &what, std::vector<std::string> *answers) {
    std::vector<uint8_t> text;
    std::vector<std::string> lines;
    Error error;
    if (!host::readInputFile(path, kMaxScript, &text, &error) || !host::splitLines(text, kMaxAnswer, &lines, &error)) {
        std::cerr << "vorl: " << what << ": " << error.message << "\n";
        return false;
    }
    for (std::string &line : lines) {
        // Blank lines separate nothing: each answer is one page.
        if (!trim(line).empty()) answers->push_back(std::move(line));
    }
    return true;
}

// "vorl-capture.prn" -> "vorl-capture.txt".
std::string listingPathFor(const std::string &capture) {
    const size_t slash = capture.rfind('/');
    const size_t dot = capture.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1))
        return capture.substr(0, dot) + ".txt";
    return capture + ".txt";
}

// The output, capture or listing that is one of the resources, refused
// before any page: false after saying so.
bool outputsAreNotResources(const RunOptions &run, const Resources &resources) {
    Error error;
    const bool apart =
        !run.output ? host::checkOutputNotResource("the capture", run.capture, resources, &error) &&
                          host::checkOutputNotResource("the listing", listingPathFor(run.capture), resources, &error)
        : *run.output == "-" ? host::checkOutputNotResource("the output", STDOUT_FILENO, resources, &error)
                             : host::checkOutputNotResource("the output", *run.output, resources, &error);
    if (!apart) std::cerr << "vorl: " << error.message << "\n";
    return apart;
}

}  // namespace

std::string pluginPath(const GlobalOptions &options) {
    return options.plugin.empty() ? host::defaultPluginPath() : options.plugin;
}

int listCommands(const GlobalOptions &options) {
    std::unique_ptr<host::Plugin> plugin;
    std::unique_ptr<Session> session;
    Resources resources;
    if (const int failed = startSession(options, &plugin, &session, &resources); failed != kExitFinished) return failed;
    for (const CommandHandler *command : session->commands()) {
        std::printf("%d  %-15s %s\n", command->id, std::string(Session::slug(command->id)).c_str(), command->name);
    }
    return reportResourceChanges(resources, kExitFinished);
}

int runCommand(const GlobalOptions &options, const RunOptions &run) {
    RunSettings settings;
    settings.answers = run.answers;
    settings.defaults = run.defaults;
    const bool stdinTerminal = ::isatty(STDIN_FILENO) == 1;
    for (size_t i = 0; i < settings.answers.size(); ++i) {
        if (settings.answers[i].size() > kMaxAnswer) {
            std::cerr << "vorl: answer " << i + 1 << " is longer than the limit of " << host::sizeText(kMaxAnswer)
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
        } else if (!readAnswers("-", "the answers on stdin", &settings.answers)) {
            return kExitUsage;
        }
    }

    std::unique_ptr<host::Plugin> plugin;
    std::unique_ptr<Session> session;
    Resources resources;
    if (const int failed = startSession(options, &plugin, &session, &resources); failed != kExitFinished) return failed;
    if (!outputsAreNotResources(run, resources)) return kExitUsage;
    CommandHandler *command = session->find(run.command);
    if (command == nullptr) {
        std::cerr << "vorl: no command \"" << run.command << "\"; the commands are " << session->choices() << "\n";
        return kExitUsage;
    }

    const bool toStdout = run.output && *run.output == "-";
    // Printer bytes on stdout push the pages to stderr.
    std::ostream &log = toStdout ? std::cerr : std::cout;
    settings.terminal = probeTerminal(toStdout ? STDERR_FILENO : STDOUT_FILENO);
    settings.progress = ::isatty(STDERR_FILENO) == 1;
    if (!settings.interactive) {
        int code = kExitFinished;
        if (!rehearseScript(*session, *command, settings, std::cerr, &code)) return code;
    }

    Error error;
    std::unique_ptr<PrinterOutput> output =
        toStdout     ? host::openStdoutOutput()
        : run.output ? host::openPathOutput(*run.output, &error)
                     : host::openVirtualPrinter(run.capture, listingPathFor(run.capture), &error);
    if (!output) {
        std::cerr << "vorl: " << error.message << "\n";
        return exitCodeFor(error.kind);
    }
    return reportResourceChanges(resources, runWizard(*session, *command, *output, settings, std::cin, log, std::cerr));
}

int decodeStream(const std::string &file) {
    std::vector<uint8_t> bytes;
    Error error;
    if (!host::readInputFile(file, kMaxDecodeInput, &bytes, &error)) {
        std::cerr << "vorl: decode " << file << ": " << error.message << "\n";
        return kExitProblems;
    }
    const host::decode::Listing listing = host::decode::decode(bytes);
    std::cout << host::decode::formatListing(listing) << std::flush;
    return listing.problems.empty() ? kExitFinished : kExitProblems;
}

}  // namespace vorl::app
