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

// Set by the build: the install layout seen from the filter's directory,
// the configured install, and the build tree (where the filter is built
// beside vorl in bin/).
constexpr const char *kPluginDirFromFilterDir = VORL_PLUGINDIR_FROM_FILTERDIR;  // e.g. "../../x86_64-linux-gnu/vorl"
constexpr const char *kDataFromFilterDir = VORL_DATADIR_FROM_FILTERDIR;         // e.g. "../../../share/vorl"
constexpr const char *kLocaleFromFilterDir = VORL_LOCALEDIR_FROM_FILTERDIR;     // e.g. "../../../share/locale"
constexpr const char *kInstallPluginDir = VORL_INSTALL_PLUGINDIR;
constexpr const char *kInstallDataDir = VORL_INSTALL_DATADIR;
constexpr const char *kInstallLocaleDir = VORL_INSTALL_LOCALEDIR;
constexpr const char *kBuildFilterDir = VORL_BUILD_FILTERDIR;
constexpr const char *kBuildPlugin = VORL_BUILD_PLUGIN;
constexpr const char *kBuildDataDirs[] = {VORL_BUILD_GENERATED_DATADIR, VORL_BUILD_SOURCE_DATADIR};
constexpr const char *kBuildLocaleDir = VORL_BUILD_LOCALEDIR;

std::string fromEnvironment(const char *name, const fs::path &fallback) {
    const char *value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : fallback.string();
}

// The file in the first of the directories that has it; else in the last.
fs::path firstWith(const std::vector<fs::path> &dirs, const char *file) {
    std::error_code error;
    for (const fs::path &dir : dirs) {
        if (fs::exists(dir / file, error)) return dir / file;
    }
    return dirs.back() / file;
}

std::string languageName(int32_t column) {
    for (const host::Language &language : host::kLanguages) {
        if (language.column == column) return std::string(language.name);
    }
    return "column " + std::to_string(column);
}

// The directory of the filter's own file, every symbolic link resolved:
// CUPS runs it through the link in its filter directory, and the layout
// around the link says nothing. Empty when it cannot be known.
fs::path filterDir() {
    std::error_code error;
    const fs::path self = fs::canonical("/proc/self/exe", error);
    return error ? fs::path() : self.parent_path();
}

struct Layout {
    std::vector<fs::path> pluginDirs;
    std::vector<fs::path> dataDirs;
    fs::path localeDir;
};

// Where the plug-in, its data and the translations are for a filter in dir.
Layout layoutAround(const fs::path &dir) {
    std::error_code error;
    if (!dir.empty() && fs::equivalent(dir, kBuildFilterDir, error)) {
        return Layout{{fs::path(kBuildPlugin).parent_path()},
                      {fs::path(kBuildDataDirs[0]), fs::path(kBuildDataDirs[1])},
                      fs::path(kBuildLocaleDir)};
    }
    Layout layout;
    if (!dir.empty()) {
        layout.pluginDirs.push_back((dir / kPluginDirFromFilterDir).lexically_normal());
        layout.dataDirs.push_back((dir / kDataFromFilterDir).lexically_normal());
    }
    layout.pluginDirs.emplace_back(kInstallPluginDir);
    layout.dataDirs.emplace_back(kInstallDataDir);
    const fs::path beside = (dir / kLocaleFromFilterDir).lexically_normal();
    layout.localeDir = !dir.empty() && fs::is_directory(beside, error) ? beside : fs::path(kInstallLocaleDir);
    return layout;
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

// The job's last line (see endFailedJob in filter.h) and its exit status.
int endJob(std::ostream &messages, const FilterSetup &setup, const Tally &tally) {
    const std::string sent = std::to_string(tally.sent);
    const std::string commands = std::to_string(tally.commands);
    if (!tally.refused.empty()) {
        // The first ERROR: line stays the job's state: this one is for the log.
        messages << "ERROR: commandtovorl: job failed: " << sent << " of " << commands
                 << " commands sent; refused or failed: " << (tally.refused.size() == 1 ? "line " : "lines ")
                 << lineList(tally.refused) << std::endl;
        return kFilterFailed;
    }
    // The last INFO: or WARNING: line is the job's state: the English line
    // first, then the same in the job's language.
    const char *prefix = tally.skipped.empty() ? "INFO: " : "WARNING: ";
    const char *pattern = tally.skipped.empty()
                              ? N_("commandtovorl: job done: %1$s of %2$s commands sent")
                              : N_("commandtovorl: job done: %1$s of %2$s commands sent; skipped: line(s) %3$s");
    const std::string skipped = lineList(tally.skipped);
    messages << prefix << host::format(pattern, {sent, commands, skipped}) << std::endl;
    if (setup.translated) {
        messages << prefix << host::format(host::translate(pattern), {sent, commands, skipped}) << std::endl;
    }
    return kFilterDone;
}

}  // namespace

int endFailedJob(std::ostream &messages, std::string_view reason) {
    messages << "ERROR: commandtovorl: job failed: " << reason << std::endl;
    return kFilterFailed;
}

FilterSetup filterSetup() {
    const Layout layout = layoutAround(filterDir());
    // VORL_DATADIR names one directory holding vorl.cat and sheets/.
    const char *dataDir = std::getenv("VORL_DATADIR");
    const std::vector<fs::path> dataDirs =
        dataDir != nullptr && *dataDir != '\0' ? std::vector<fs::path>{fs::path(dataDir)} : layout.dataDirs;
    FilterSetup setup;
    setup.plugin = fromEnvironment("VORL_PLUGIN", firstWith(layout.pluginDirs, "libvorl.so"));
    setup.catalogue = firstWith(dataDirs, "vorl.cat").string();
    setup.sheetBlack = fromEnvironment("VORL_SHEET_BLACK", firstWith(dataDirs, "sheets/black.prn"));
    setup.sheetColor = fromEnvironment("VORL_SHEET_COLOR", firstWith(dataDirs, "sheets/color.prn"));
    setup.localeDir = fromEnvironment("VORL_LOCALEDIR", layout.localeDir);
    return setup;
}

int runCommandFile(const std::string &text, const std::string &fileName, const FilterSetup &setup,
                   std::ostream &messages) {
    Tally tally;
    host::Error error;
    const host::CommandFile file = host::parseCommandFile(text, fileName, &error);
    if (!file.isCommandFile) {
        messages << "ERROR: " << error.message << std::endl;
        return endFailedJob(messages, "not a command file, no command sent");
    }
    tally.commands = file.commands.size();

    const std::unique_ptr<host::Plugin> plugin = host::Plugin::load(setup.plugin, &error);
    if (!plugin) {
        messages << "ERROR: " << error.message << std::endl;
        return endFailedJob(messages, "the plug-in did not load, no command sent");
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
        messages << "ERROR: "
                 << host::format(_("the message catalogue %1$s: %2$s"), {resources.catalogue, error.message})
                 << std::endl;
        return endFailedJob(messages, "the message catalogue cannot be used, no command sent");
    }
    if (!session.start(language, resources, &error)) {
        messages << "ERROR: " << error.message << std::endl;
        return endFailedJob(messages, "the plug-in did not start, no command sent");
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
        messages << "ERROR: " << error.message << std::endl;
        return endFailedJob(messages, "the printer stream did not open, no command sent");
    }
    for (const host::FileCommand &line : file.commands) {
        const std::string where = fileName + ":" + std::to_string(line.line) + ": ";
        if (!line.error.empty()) {
            messages << "ERROR: " << line.error << std::endl;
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
                messages << "ERROR: " << where << command.message << std::endl;
                tally.refused.push_back(line.line);
                continue;
            case host::CupsCommandKind::maintenance:
                break;
        }
        if (!host::checkSheetData(command.request, setup.sheetBlack, setup.sheetColor, &error)) {
            messages << "ERROR: " << where << error.message << std::endl;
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
            messages << "ERROR: " << where
                     << _("the command file was stopped; the commands after this one were not run") << std::endl;
            if (!runner.finish(&error)) messages << "ERROR: " << error.message << std::endl;
            return endJob(messages, setup, tally);
        }
        if (!done) {
            messages << "ERROR: " << where << error.message << std::endl;
            tally.refused.push_back(line.line);
            // Once the stream to the printer broke, nothing after it can arrive.
            if (error.kind == host::ErrorKind::printer) return endJob(messages, setup, tally);
            continue;
        }
        ++tally.sent;
        messages << "INFO: " << where
                 << host::format(_("sent %1$s (%2$s bytes)"), {host::describe(command.request),
                                                               std::to_string(runner.output()->delivered() - before)})
                 << std::endl;
    }
    if (!runner.finish(&error)) {
        messages << "ERROR: " << error.message << std::endl;
        return endFailedJob(messages, "the printer stream did not end well");
    }
    return endJob(messages, setup, tally);
}

}  // namespace vorl::cups
