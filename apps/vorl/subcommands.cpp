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
#include "i18n.h"
#include "json.h"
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

struct ResourceRow {
    const char *option;
    std::optional<std::string> GlobalOptions::*given;
    std::string Resources::*path;
    const char *missing;  // what happens without the file
};

constexpr ResourceRow kResources[] = {
    {"--catalogue", &GlobalOptions::catalogue, &Resources::catalogue, N_("every text stays in English")},
    {"--sheet-black", &GlobalOptions::sheetBlack, &Resources::sheetBlack,
     N_("the black sheet is printed without its data")},
    {"--sheet-color", &GlobalOptions::sheetColor, &Resources::sheetColor,
     N_("the color sheet is printed without its data")},
    {"--sample-good", &GlobalOptions::sampleGood, &Resources::sampleGood, N_("the image \"Good\" is not shown")},
    {"--sample-clean", &GlobalOptions::sampleClean, &Resources::sampleClean,
     N_("the image \"Cleaning needed\" is not shown")},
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
                std::cerr << "vorl: " << row.option << " " << *given << ": " << _("cannot read the file") << "\n";
                return false;
            }
            path = *given;
        } else if (!host::isReadableResource(path)) {
            std::cerr << "vorl: " << host::format(_("note: %1$s not found; %2$s"), {path, _(row.missing)}) << "\n";
        }
    }
    return true;
}

std::optional<int32_t> chooseLanguage(const GlobalOptions &options) {
    if (!options.language) {
        const LanguageChoice &choice = options.environment;
        if (!choice.note.empty()) std::cerr << "vorl: note: " << choice.note << "\n";
        return choice.column;
    }
    const std::optional<int32_t> column = parseLanguage(*options.language);
    if (!column) {
        std::cerr << "vorl: --language " << *options.language << ": "
                  << host::format(_("not a language; use one of %1$s"), {languageChoices()}) << "\n";
    }
    return column;
}

// Loads the plug-in and starts a session; the exit code when that fails.
int startSession(const GlobalOptions &options, std::unique_ptr<host::Plugin> *plugin, std::unique_ptr<Session> *session,
                 int32_t *column = nullptr) {
    Error error;
    if (!host::sourceDateEpoch(&error) && !error.message.empty()) {
        std::cerr << "vorl: " << error.message << "\n";
        return exitCodeFor(error.kind);
    }
    const std::optional<int32_t> language = chooseLanguage(options);
    Resources resources;
    if (!language || !chooseResources(options, &resources)) return kExitUsage;
    if (column != nullptr) *column = *language;
    *plugin = std::make_unique<host::Plugin>(pluginPath(options));
    if (!(*plugin)->ok()) {
        std::cerr << "vorl: "
                  << host::format(_("cannot load the plug-in %1$s: %2$s"), {(*plugin)->path(), (*plugin)->error()})
                  << "\n";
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

std::string pluginPath(const GlobalOptions &options) {
    return options.plugin.empty() ? host::defaultPluginPath() : options.plugin;
}

int listCommands(const GlobalOptions &options, bool json) {
    std::unique_ptr<host::Plugin> plugin;
    std::unique_ptr<Session> session;
    int32_t column = 0;
    if (const int failed = startSession(options, &plugin, &session, &column); failed != kExitFinished) return failed;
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
        return kExitFinished;
    }
    for (const CommandHandler *command : session->commands()) {
        char slug[24];
        std::snprintf(slug, sizeof slug, "%-15s", std::string(Session::slug(command->id)).c_str());
        std::cout << command->id << "  " << slug << " " << (command->name != nullptr ? command->name : "") << "\n";
    }
    std::cout << std::flush;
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
                std::cerr << "vorl: --script " << *run.script << ": " << _("cannot read the file") << "\n";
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
        std::cerr << "vorl: "
                  << host::format(_("no command \"%1$s\"; the commands are %2$s"), {run.command, session->choices()})
                  << "\n";
        return kExitUsage;
    }

    const bool toStdout = run.output && *run.output == "-";
    if (toStdout && run.json) {
        std::cerr << "vorl: " << _("--json and -o - both want stdout; choose one") << "\n";
        return kExitUsage;
    }
    // Printer bytes or JSON on stdout push the pages to stderr.
    const bool pagesOnStderr = toStdout || run.json;
    std::ostream &log = pagesOnStderr ? std::cerr : std::cout;
    settings.terminal = probeTerminal(pagesOnStderr ? STDERR_FILENO : STDOUT_FILENO);
    settings.progress = ::isatty(STDERR_FILENO) == 1;
    RunRecord record;
    if (run.json) settings.record = &record;
    const std::string outputName = run.output ? *run.output : run.capture;
    const auto finished = [&](int code) {
        if (run.json) {
            if (record.status.empty()) record.status = "stopped";
            std::cout << runJson(std::string(Session::slug(command->id)), outputName, record, code) << std::flush;
        }
        return code;
    };
    if (!settings.interactive) {
        int code = kExitFinished;
        if (!rehearseScript(*session, *command, settings, std::cerr, &code)) return finished(code);
    }

    Error error;
    std::unique_ptr<PrinterOutput> output =
        toStdout     ? host::openStdoutOutput()
        : run.output ? host::openPathOutput(*run.output, &error)
                     : host::openVirtualPrinter(run.capture, listingPathFor(run.capture), &error);
    if (!output) {
        std::cerr << "vorl: " << error.message << "\n";
        return finished(exitCodeFor(error.kind));
    }
    return finished(runWizard(*session, *command, *output, settings, std::cin, log, std::cerr));
}

int decodeStream(const std::string &file, bool json) {
    std::vector<uint8_t> bytes;
    if (file == "-") {
        if (!readAll(STDIN_FILENO, &bytes)) {
            std::cerr << "vorl: decode: " << _("cannot read stdin") << "\n";
            return kExitProblems;
        }
    } else {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::cerr << "vorl: decode " << file << ": " << _("cannot read the file") << "\n";
            return kExitProblems;
        }
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const host::decode::Listing listing = host::decode::decode(bytes);
    std::cout << (json ? listingJson(listing) : host::decode::formatListing(listing)) << std::flush;
    return listing.problems.empty() ? kExitFinished : kExitProblems;
}

}  // namespace vorl::app
