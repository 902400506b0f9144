// The program's subcommands list, run and decode: each checks its options,
// sets up the plug-in session and the printer, hands over to the wizard or
// the decoder and returns the exit status (exit_codes.h).
#pragma once

#include <string>

#include "options.h"

namespace vorl::app {

// The plug-in path to load: --plugin, else the default.
std::string pluginPath(const GlobalOptions &options);

int listCommands(const GlobalOptions &options);
int runCommand(const GlobalOptions &options, const RunOptions &run);
int decodeStream(const std::string &file);

}  // namespace vorl::app
