// The program's subcommands list, run and decode: each checks its options,
// sets up the plug-in session and the printer, hands over to the wizard or
// the decoder and returns the exit status (exit_codes.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "options.h"
#include "plugin.h"
#include "resources.h"
#include "session.h"

namespace vorl::app {

// The plug-in path to load: --plugin, else the default.
std::string pluginPath(const GlobalOptions &options);

// Pieces the other subcommands (vorl serve) share:
// Loads the plug-in and starts a session; the exit code when that fails.
// The language column and the resources it chose go to the last two when given.
int startSession(const GlobalOptions &options, std::unique_ptr<host::Plugin> *plugin,
                 std::unique_ptr<host::Session> *session, int32_t *column = nullptr, host::Resources *chosen = nullptr);

// The virtual printer's listing beside its capture: "vorl-capture.prn" -> "vorl-capture.txt".
std::string listingPathFor(const std::string &capture);

int listCommands(const GlobalOptions &options, bool json);
int runCommand(const GlobalOptions &options, const RunOptions &run);
int decodeStream(const std::string &file, bool json);

}  // namespace vorl::app
