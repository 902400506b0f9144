// What the command line asked for, filled by main's CLI wiring and read by
// the subcommands.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plugin.h"
#include "resources.h"
#include "session.h"

namespace vorl {

struct GlobalOptions {
    std::string plugin;                    // empty: the default plug-in
    std::optional<std::string> language;   // a column number or code; unset: the locale
    std::optional<std::string> catalogue;  // each unset resource takes its shipped default
    std::optional<std::string> sheetBlack;
    std::optional<std::string> sheetColor;
    std::optional<std::string> sampleGood;
    std::optional<std::string> sampleClean;
};

struct RunOptions {
    std::string command;
    std::optional<std::string> output;  // a path, or "-" for stdout; unset: the virtual printer
    std::string capture = "vorl-capture.prn";
    std::vector<std::string> answers;
    std::optional<std::string> script;  // a file of answers, or "-" for stdin
    bool defaults = false;
};

// The plug-in path to load: --plugin, else the default.
std::string pluginPath(const GlobalOptions &options);

// The resources to name: options first, shipped defaults after; false
// (with a message on stderr) when a file named by an option cannot be read.
bool chooseResources(const GlobalOptions &options, Resources *resources);

// The catalogue column: --language, else the message locale; nullopt (with
// a message on stderr) for a value that names no language.
std::optional<int32_t> chooseLanguage(const GlobalOptions &options);

// The virtual printer's listing beside its capture: "vorl-capture.prn" -> "vorl-capture.txt".
std::string listingPathFor(const std::string &capture);

// Loads the plug-in and starts a session; the exit code when that fails.
int startSession(const GlobalOptions &options, std::unique_ptr<vorlhost::Plugin> *plugin,
                 std::unique_ptr<Session> *session);

int listCommands(const GlobalOptions &options);
int runCommand(const GlobalOptions &options, const RunOptions &run);
int decodeStream(const std::string &file);

}  // namespace vorl
