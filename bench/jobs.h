// The printer jobs the benchmarks time: which command, the clicks that reach
// the page the job starts from (not timed) and the clicks that make the job.
#pragma once

#include <span>
#include <string>

#include "hostlib/session/plugin.h"

namespace vorl::bench::jobs {

struct Job {
    const char *name;
    int command;         // index in the command list
    const char *setup;   // button indices, one digit a click, from the first page
    const char *clicks;  // the clicks that make the job
};

std::span<const Job> jobs();
const Job *findJob(const std::string &name);

// Paths the benchmarks give to the resource slots.
inline constexpr char kBlackSheet[] = "black.prn";
inline constexpr char kColorSheet[] = "color.prn";
inline constexpr int64_t kSheetFileBytes = int64_t{1} << 20;

// VORL_PLUGIN if set, else the plug-in the build made.
const char *pluginPath();

// Loads the plug-in named by VORL_PLUGIN or the one the build made, creates a
// context with the benchmark host's services, names 1 MiB pattern files as
// the two sheets and fetches the command list. Exits with a message when any
// step fails.
vorl::host::Plugin &preparePlugin();
CommandHandler *command(int index);

// Performs setup's clicks from the command's first page and returns the page
// reached (null if a click ended the command).
Parameter *reachPage(const Job &job);

// Performs the job's clicks from page through write; returns the last status.
int32_t performClicks(Parameter *page, const char *clicks, VorlWriteCallback write);

}  // namespace vorl::bench::jobs
