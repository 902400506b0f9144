#include "apps/commandtovorl/filter.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>
#include <ostream>

#include "hostlib/run/command_file.h"
#include "hostlib/text/i18n.h"
#include "hostlib/text/languages.h"
#include "hostlib/run/maintenance.h"
#include "hostlib/session/plugin.h"
#include "hostlib/run/job_runner.h"
#include "hostlib/outputs/output_target.h"
#include "hostlib/outputs/printer_output.h"
#include "hostlib/session/resources.h"
#include "hostlib/session/session.h"

namespace vorl::cups {

namespace {

namespace fs = std::filesystem;

std::string fromEnvironment(const char *name, const fs::path &fallback) {
    const char *value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : fallback.string();
}

std::string languageName(int32_t column) {
    for (const host::Language &language : host::kLanguages) {
        if (language.column == column) return std::string(language.name);
    }
    return "column " + std::to_string(column);
}

// What became of a job's commands, for its last line.
struct Tally {
    size_t commands = 0;
    size_t sent = 0;
    std::vector<int> refused;  // lines refused or failed
    std::vector<int> skipped;  // lines set aside with a WARNING:
};

std::string lineList(const std::vector<int> &lines) {
    std::string text;
    for (const int line : lines) text += (text.empty() ? "" : ", ") + std::to_string(line);
    return text;
}

// The job's last lines (see endFailedJob in filter.h) and its exit status.
int endJob(std::ostream &messages, const FilterSetup &setup, const Tally &tally, const std::string &firstError) {
    const std::string sent = std::to_string(tally.sent);
    const std::string commands = std::to_string(tally.commands);
    if (!tally.refused.empty()) {
        const std::string reason = sent + " of " + commands + " commands sent; refused or failed: " +
                                   (tally.refused.size() == 1 ? "line " : "lines ") + lineList(tally.refused);
        return endFailedJob(messages, reason, setup.translated ? firstError : std::string());
    }
    // The scheduler clears an INFO: state when the job completes and keeps
    // the last WARNING: line: the English line first, then the same in the
    // job's language, which stays the job's state.
    const char *pattern = tally.skipped.empty()
                              ? N_("commandtovorl: job done: %1$s of %2$s commands sent")
                              : N_("commandtovorl: job done: %1$s of %2$s commands sent; skipped: line(s) %3$s");
    const std::string skipped = lineList(tally.skipped);
    messages << "WARNING: " << host::format(pattern, {sent, commands, skipped}) << std::endl;
    if (setup.translated) {
        messages << "WARNING: " << host::format(host::translate(pattern), {sent, commands, skipped}) << std::endl;
    }
    return kFilterDone;
}

}  // namespace

int endFailedJob(std::ostream &messages, std::string_view reason, std::string_view again) {
    messages << "ERROR: commandtovorl: job failed: " << reason << std::endl;
    // The printer's state is the job's last line: the job's own reason again.
    if (!again.empty()) messages << "INFO: " << again << std::endl;
    return kFilterFailed;
}

FilterSetup filterSetup() {
    // The toolkit's one finder of installed files: the build tree's, else
    // those of the install the filter is part of, else the configured one.
    const host::Resources shipped = host::defaultResources();
    // VORL_DATADIR names one directory holding vorl.cat and sheets/.
    const char *dataDir = std::getenv("VORL_DATADIR");
    const bool named = dataDir != nullptr && *dataDir != '\0';
    const auto data = [&](const char *file, const std::string &found) {
        return named ? (fs::path(dataDir) / file).string() : found;
    };
    FilterSetup setup;
    setup.plugin = fromEnvironment("VORL_PLUGIN", host::defaultPluginPath());
    setup.catalogue = data("vorl.cat", shipped.catalogue);
    setup.sheetBlack = fromEnvironment("VORL_SHEET_BLACK", data("sheets/black.prn", shipped.sheetBlack));
    setup.sheetColor = fromEnvironment("VORL_SHEET_COLOR", data("sheets/color.prn", shipped.sheetColor));
    setup.localeDir = fromEnvironment("VORL_LOCALEDIR", host::defaultLocaleDir());
    return setup;
}

int runCommandFile(const std::string &text, const std::string &fileName, const FilterSetup &setup,
                   std::ostream &messages) {
    Tally tally;
    host::Error error;
    // Every ERROR: line goes through these; the first stays the job's state.
    std::string firstError;
    const auto refuse = [&](const std::string &line) {
        if (firstError.empty()) firstError = line;
        messages << "ERROR: " << line << std::endl;
    };
    const auto failWith = [&](const std::string &line, std::string_view reason) {
        refuse(line);
        return endFailedJob(messages, reason, setup.translated ? firstError : std::string());
    };
    const host::CommandFile file = host::parseCommandFile(text, fileName, &error);
    if (!file.isCommandFile) {
        return failWith(error.message, "not a command file, no command sent");
    }
    tally.commands = file.commands.size();

    const std::unique_ptr<host::Plugin> plugin = host::Plugin::load(setup.plugin, &error);
    if (!plugin) {
        return failWith(error.message, "the plug-in did not load, no command sent");
    }
    // The job's locale picks the pages' language; the bytes never depend on it.
    const int32_t language = host::languageFromLocale(host::messageLocale());
    messages << "DEBUG: commandtovorl: pages in " << languageName(language) << std::endl;
    host::Session session(*plugin, "commandtovorl");
    // No sample image: they belong to pages this filter never shows.
    const host::Resources resources{setup.catalogue, setup.sheetBlack, setup.sheetColor, "", ""};
    // Every command needs the catalogue, a regular file (a FIFO would hang,
    // /dev/zero never ends); a sheet is checked by the pass that needs it
    // (checkSheetData); the images belong to pages this filter never shows.
    if (!host::checkResourceFile(resources.catalogue, &error)) {
        return failWith(host::format(_("the message catalogue %1$s: %2$s"), {resources.catalogue, error.message}),
                        "the message catalogue cannot be used, no command sent");
    }
    if (!session.start(language, resources, &error)) {
        return failWith(error.message, "the plug-in did not start, no command sent");
    }

    // Standard output reaches the printer through the queue's backend.
    host::OutputTarget target;
    target.kind = &host::standardOutputKind();
    target.path = "-";
    host::RunnerSettings settings;
    settings.stopHint = host::StopHint::none;
    settings.notices = [&messages](std::string_view line) { messages << "INFO: " << line << std::endl; };
    // The queue's status before each command that prints a page or cleans:
    // the scheduler decides, the filter only warns.
    settings.status.rule = host::StatusRule::warn;
    if (const char *queue = std::getenv("PRINTER"); queue != nullptr && *queue != '\0') {
        std::optional<host::OutputTarget> printer = host::parseOutput({std::nullopt, std::string(queue), ""}, &error);
        if (printer) settings.status.printer = std::move(*printer);
    }
    settings.status.warnings = [&messages](std::string_view line) { messages << "WARNING: " << line << std::endl; };
    host::JobRunner runner(session, target, settings);
    if (!runner.check(&error) || !runner.open(&error)) {
        return failWith(error.message, "the printer stream did not open, no command sent");
    }
    for (const host::FileCommand &line : file.commands) {
        const std::string where = fileName + ":" + std::to_string(line.line) + ": ";
        if (!line.error.empty()) {
            refuse(line.error);
            tally.refused.push_back(line.line);
            continue;
        }
        const host::CupsCommand command = host::readCupsCommand(line.name, line.args);
        switch (command.kind) {
            case host::CupsCommandKind::unanswerable:
            case host::CupsCommandKind::unknown:
                messages << "WARNING: " << where << command.message << std::endl;
                tally.skipped.push_back(line.line);
                continue;
            case host::CupsCommandKind::refused:
                refuse(where + command.message);
                tally.refused.push_back(line.line);
                continue;
            case host::CupsCommandKind::maintenance:
                break;
        }
        if (!host::checkSheetData(command.request, setup.sheetBlack, setup.sheetColor, &error)) {
            refuse(where + error.message);
            tally.refused.push_back(line.line);
            continue;
        }
        if (!command.request.note.empty()) messages << "INFO: " << where << command.request.note << std::endl;
        messages << "INFO: " << where << host::describe(command.request) << std::endl;
        const uint64_t before = runner.output()->delivered();
        const bool done = runner.runPlan(host::planMaintenance(command.request), &error);
        if (!done && error.kind == host::ErrorKind::cancelled) {
            // CUPS cancels a job with SIGTERM: the job under way was finished.
            ++tally.sent;
            tally.refused.push_back(line.line);
            messages << "INFO: " << where << host::format(_("stopped: %1$s"), {error.message}) << std::endl;
            refuse(where + _("the command file was stopped; the commands after this one were not run"));
            if (!runner.finish(&error)) refuse(error.message);
            return endJob(messages, setup, tally, firstError);
        }
        if (!done) {
            refuse(where + error.message);
            tally.refused.push_back(line.line);
            // Once the stream to the printer broke, nothing after it can arrive.
            if (error.kind == host::ErrorKind::printer) return endJob(messages, setup, tally, firstError);
            continue;
        }
        ++tally.sent;
        messages << "INFO: " << where
                 << host::format(_("sent %1$s (%2$s bytes)"), {host::describe(command.request),
                                                               std::to_string(runner.output()->delivered() - before)})
                 << std::endl;
    }
    if (!runner.finish(&error)) {
        return failWith(error.message, "the printer stream did not end well");
    }
    return endJob(messages, setup, tally, firstError);
}

}  // namespace vorl::cups
