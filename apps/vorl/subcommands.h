// The program's subcommands list, run and decode: each checks its options,
// sets up the plug-in session and the printer, hands over to the wizard or
// the decoder and returns the exit status (exit_codes.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "hostlib/core/error.h"
#include "apps/vorl/options.h"
#include "hostlib/outputs/output_target.h"
#include "hostlib/session/plugin.h"
#include "hostlib/session/resources.h"
#include "hostlib/session/session_start.h"

namespace vorl::app {

// The plug-in path to load: --plugin, else the default.
std::string pluginPath(const GlobalOptions &options);

// Flushes stdout and stderr; when a write to either failed (or stdout was
// closed), says so once on stderr and returns kExitOwnOutput in place of a
// status that claims the output was written (0, 1, 2); else code.
int checkStandardStreams(int code);

// Loads the plug-in and starts a session in the run's language, with the
// resources the options name (the shipped pictures decoded only when the
// subcommand shows them): kExitFinished, else the exit code after saying why
// on stderr.
enum class Pictures { shown, notShown };
int startSession(const GlobalOptions &options, Pictures pictures, host::HostSession *host);

// A warning on stderr for each resource that changed while the plug-in read
// it; kExitResourceChanged in place of kExitFinished then, else code.
int reportResourceChanges(const host::Resources &resources, int code);

int listCommands(const GlobalOptions &options, bool json);
int runCommand(const GlobalOptions &options, const RunOptions &run);
// --capture names the virtual printer's file: false with *error (kind
// usage) when it was given and the output chosen is another.
bool captureFitsOutput(const std::optional<std::string> &capture, const host::OutputTarget &target, host::Error *error);
int decodeStream(const std::string &file, bool json);

}  // namespace vorl::app
