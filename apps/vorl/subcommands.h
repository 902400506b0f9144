// The program's subcommands list, run and decode: each checks its options,
// sets up the plug-in session and the printer, hands over to the wizard or
// the decoder and returns the exit status (exit_codes.h).
#pragma once

#include <string>

#include "options.h"

namespace vorl::app {

// The plug-in path to load: --plugin, else the default.
std::string pluginPath(const GlobalOptions &options);

// Opens /dev/null on whichever of descriptors 0, 1 and 2 is closed, so that
// no file the program opens takes their place, and remembers it.
void guardStandardStreams();

// Flushes stdout and stderr; when a write to either failed (or stdout was
// closed), says so once on stderr and returns kExitOwnOutput in place of a
// status that claims the output was written (0, 1, 2); else code.
int checkStandardStreams(int code);

int listCommands(const GlobalOptions &options);
int runCommand(const GlobalOptions &options, const RunOptions &run);
int decodeStream(const std::string &file);

}  // namespace vorl::app
