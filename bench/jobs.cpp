/*
 * Keeps one plug-in instance ready for the benchmarks and replays scripted button clicks on its
 * pages. A job runs in two stages: reachPage follows the setup clicks from the command's first
 * page, then performClicks follows the job's own, each click acting on the page the previous one
 * returned. Both go through preparePlugin, so callers need no setup call first.
 */
#include "bench/jobs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hostlib/session/plugin.h"
#include "bench/bench_host.h"

namespace vorl::bench::jobs {

namespace {

// For example, black_sheet_1MiB clicks button 1 twice from the first page of command 2, then
// button 2 as the job itself.
constexpr Job kJobs[] = {
    {"nozzle_check", 0, "", "1"},       {"head_cleaning", 1, "", "1"},       {"vertical_sheet", 2, "1", "2"},
    {"black_sheet_1MiB", 2, "11", "2"}, {"color_sheet_1MiB", 2, "111", "1"}, {"bid_settings", 2, "12", "2"},
    {"black_settings", 2, "112", "2"},  {"color_settings", 2, "1111", "2"},  {"alignment_main_path", 2, "", "1222212"},
};

vorl::host::CommandList commandList{};

[[noreturn]] void fail(const char *step) {
    std::fprintf(stderr, "benchmark setup failed: %s\n", step);
    std::exit(1);
}

Parameter *click(Parameter *page, char button, VorlWriteCallback write, int32_t &status) {
    // '2' becomes index 2; with one character a click, scripts reach only buttons 0 to 9.
    page->selectedButton = button - '0';
    return preparePlugin().performCommand(write, page, &status);
}

}  // namespace

const char *pluginPath() {
    // A variable that is set but empty still counts as set.
    const char *path = std::getenv("VORL_PLUGIN");
    return path != nullptr ? path : VORL_PLUGIN_PATH;
}

std::span<const Job> jobs() { return kJobs; }

const Job *findJob(const std::string &name) {
    for (const Job &job : kJobs) {
        if (name == job.name) return &job;
    }
    return nullptr;
}

vorl::host::Plugin &preparePlugin() {
    static const std::unique_ptr<vorl::host::Plugin> loaded = [] {
        vorl::host::Error error;
        std::unique_ptr<vorl::host::Plugin> found = vorl::host::Plugin::load(pluginPath(), &error);
        if (!found) fail(error.message.c_str());
        return found;
    }();
    static vorl::host::Plugin &plugin = *loaded;
    // Runs once, for its effects. Nothing in here may call command or click: they would re-enter
    // preparePlugin while this static is still being initialized.
    static const bool ready = [] {
        vorl::bench::harness::addPatternFile(kBlackSheet, kSheetFileBytes);
        vorl::bench::harness::addPatternFile(kColorSheet, kSheetFileBytes);
        const HostServices services = vorl::bench::harness::services();
        if (plugin.initialize("bench", &services, 0) != RESULT_OK) fail("vorlInitialize");
        if (plugin.setResource(2, kBlackSheet) != RESULT_OK || plugin.setResource(3, kColorSheet) != RESULT_OK) {
            fail("vorlSetResource");
        }
        int32_t count = 0;
        if (plugin.getCommandList(&count, commandList.data()) != RESULT_OK) fail("vorlGetCommandList");
        return true;
    }();
    (void)ready;
    return plugin;
}

CommandHandler *command(int index) {
    preparePlugin();
    return commandList[index];
}

Parameter *reachPage(const Job &job) {
    Parameter *page = command(job.command)->parameter;
    int32_t status = STATUS_NONE;
    for (const char *button = job.setup; *button != '\0' && page != nullptr; ++button) {
        page = click(page, *button, vorl::bench::harness::countWrite, status);
    }
    return page;
}

int32_t performClicks(Parameter *page, const char *clicks, VorlWriteCallback write) {
    // Stays STATUS_NONE if page is null or clicks is empty.
    int32_t status = STATUS_NONE;
    for (const char *button = clicks; *button != '\0' && page != nullptr; ++button) {
        page = click(page, *button, write, status);
    }
    return status;
}

}  // namespace vorl::bench::jobs
