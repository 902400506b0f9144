#include "apps/commandtovorl/filter.h"

#include <cstdlib>
#include <filesystem>
#include <ostream>

#include "hostlib/command_file.h"
#include "hostlib/languages.h"
#include "hostlib/maintenance.h"
#include "hostlib/plugin.h"
#include "hostlib/job_runner.h"
#include "hostlib/output_target.h"
#include "hostlib/printer_output.h"
#include "hostlib/resources.h"
#include "hostlib/session.h"

namespace vorl::cups {

namespace {

namespace fs = std::filesystem;

// Set by the build: the install layout seen from the filter's directory.
constexpr const char *kPluginDirFromFilterDir = VORL_PLUGINDIR_FROM_FILTERDIR;  // e.g. "../../x86_64-linux-gnu/vorl"
constexpr const char *kDataFromFilterDir = VORL_DATADIR_FROM_FILTERDIR;         // e.g. "../../../share/vorl"
constexpr const char *kInstallPluginDir = VORL_INSTALL_PLUGINDIR;
constexpr const char *kInstallDataDir = VORL_INSTALL_DATADIR;

std::string fromEnvironment(const char *name, const fs::path &fallback) {
    const char *value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : fallback.string();
}

// The first of the directories that has the file; else the last one.
fs::path firstWith(const std::vector<fs::path> &dirs, const char *file) {
    std::error_code error;
    for (const fs::path &dir : dirs) {
        if (fs::exists(dir / file, error)) return dir;
    }
    return dirs.back();
}

std::string languageName(int32_t column) {
    for (const host::Language &language : host::kLanguages) {
        if (language.column == column) return std::string(language.name);
    }
    return "column " + std::to_string(column);
}

std::vector<fs::path> around(const char *relative, const char *installed) {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    std::vector<fs::path> dirs;
    if (!error) dirs.push_back((self.parent_path() / relative).lexically_normal());
    dirs.emplace_back(installed);
    return dirs;
}

}  // namespace

FilterSetup filterSetup() {
    FilterSetup setup;
    const fs::path pluginDir = firstWith(around(kPluginDirFromFilterDir, kInstallPluginDir), "libvorl.so");
    const fs::path dataDir =
        fromEnvironment("VORL_DATADIR", firstWith(around(kDataFromFilterDir, kInstallDataDir), "vorl.cat"));
    setup.plugin = fromEnvironment("VORL_PLUGIN", pluginDir / "libvorl.so");
    setup.catalogue = (dataDir / "vorl.cat").string();
    setup.sheetBlack = fromEnvironment("VORL_SHEET_BLACK", dataDir / "sheets/black.prn");
    setup.sheetColor = fromEnvironment("VORL_SHEET_COLOR", dataDir / "sheets/color.prn");
    setup.sampleGood = (dataDir / "samples/good.bmp").string();
    setup.sampleClean = (dataDir / "samples/cleaning-needed.bmp").string();
    return setup;
}

int runCommandFile(const std::string &text, const std::string &fileName, const FilterSetup &setup,
                   std::ostream &messages) {
    host::Error error;
    const host::CommandFile file = host::parseCommandFile(text, fileName, &error);
    if (!file.isCommandFile) {
        messages << "ERROR: " << error.message << std::endl;
        return kFilterFailed;
    }

    const std::unique_ptr<host::Plugin> plugin = host::Plugin::load(setup.plugin, &error);
    if (!plugin) {
        messages << "ERROR: " << error.message << std::endl;
        return kFilterFailed;
    }
    // The job's locale picks the pages' language; the bytes never depend on it.
    const int32_t language = host::languageFromLocale(host::messageLocale());
    messages << "DEBUG: commandtovorl: pages in " << languageName(language) << std::endl;
    host::Session session(*plugin, "commandtovorl");
    const host::Resources resources{setup.catalogue, setup.sheetBlack, setup.sheetColor, setup.sampleGood,
                                    setup.sampleClean};
    // Every command needs the catalogue, a regular file (a FIFO would hang,
    // /dev/zero never ends); a sheet is checked by the pass that needs it
    // (checkSheetData); the images belong to pages this filter never shows.
    if (!host::checkResourceFile(resources.catalogue, &error)) {
        messages << "ERROR: the message catalogue " << resources.catalogue << ": " << error.message << std::endl;
        return kFilterFailed;
    }
    if (!session.start(language, resources, &error)) {
        messages << "ERROR: " << error.message << std::endl;
        return kFilterFailed;
    }

    // Standard output reaches the printer through the queue's backend.
    host::OutputTarget target;
    target.kind = host::TargetKind::standardOutput;
    target.path = "-";
    host::RunnerSettings settings;
    settings.stopHint = host::StopHint::none;
    settings.notices = [&messages](std::string_view line) { messages << "INFO: " << line << std::endl; };
    host::JobRunner runner(session, target, settings);
    if (!runner.check(&error) || !runner.open(&error)) {
        messages << "ERROR: " << error.message << std::endl;
        return kFilterFailed;
    }
    bool failed = false;
    for (const host::FileCommand &line : file.commands) {
        const std::string where = fileName + ":" + std::to_string(line.line) + ": ";
        if (!line.error.empty()) {
            messages << "ERROR: " << line.error << std::endl;
            failed = true;
            continue;
        }
        const host::CupsCommand command = host::readCupsCommand(line.name, line.args);
        switch (command.kind) {
            case host::CupsCommandKind::unanswerable:
            case host::CupsCommandKind::unknown:
                messages << "WARNING: " << where << command.message << std::endl;
                continue;
            case host::CupsCommandKind::refused:
                messages << "ERROR: " << where << command.message << std::endl;
                failed = true;
                continue;
            case host::CupsCommandKind::maintenance:
                break;
        }
        if (!host::checkSheetData(command.request, setup.sheetBlack, setup.sheetColor, &error)) {
            messages << "ERROR: " << where << error.message << std::endl;
            failed = true;
            continue;
        }
        if (!command.request.note.empty()) messages << "INFO: " << where << command.request.note << std::endl;
        messages << "INFO: " << where << host::describe(command.request) << std::endl;
        const uint64_t before = runner.output()->delivered();
        const bool done = runner.runPlan(host::planMaintenance(command.request), &error);
        if (!done && error.kind == host::ErrorKind::cancelled) {
            // CUPS cancels a job with SIGTERM: the job under way was finished.
            messages << "INFO: " << where << "stopped: " << error.message << std::endl;
            messages << "ERROR: " << where << "the command file was stopped; the commands after this one were not run"
                     << std::endl;
            if (!runner.finish(&error)) messages << "ERROR: " << error.message << std::endl;
            return kFilterFailed;
        }
        if (!done) {
            messages << "ERROR: " << where << error.message;
            host::Error failure;
            if (error.kind == host::ErrorKind::printer && runner.output()->failed(&failure)) {
                messages << ": " << failure.message;
            }
            messages << std::endl;
            // Once the stream to the printer broke, nothing after it can arrive.
            if (error.kind == host::ErrorKind::printer) return kFilterFailed;
            failed = true;
            continue;
        }
        messages << "INFO: " << where << "sent " << host::describe(command.request) << " ("
                 << runner.output()->delivered() - before << " bytes)" << std::endl;
    }
    if (!runner.finish(&error)) {
        messages << "ERROR: " << error.message << std::endl;
        return kFilterFailed;
    }
    return failed ? kFilterFailed : kFilterDone;
}

}  // namespace vorl::cups
