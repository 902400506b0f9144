// The program's subcommands list, run and decode: each checks its options,
// sets up the plug-in session and the printer, hands over to the wizard or
// the decoder and returns the exit status (exit_codes.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "hostlib/error.h"
#include "apps/vorl/options.h"
#include "hostlib/plugin.h"
#include "hostlib/printer_output.h"
#include "hostlib/resources.h"
#include "hostlib/session.h"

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

// Loads the plug-in and starts a session; the language column and the chosen
// resources are copied to *column and *chosen when given. The exit code when
// that fails, else kExitFinished.
int startSession(const GlobalOptions &options, std::unique_ptr<host::Plugin> *plugin,
                 std::unique_ptr<host::Session> *session, int32_t *column = nullptr, host::Resources *chosen = nullptr);

// The printer run's -o/--queue/--capture name: stdout, a path, a CUPS queue
// (title names its jobs) or the virtual printer. Null with *error when it
// cannot be opened, or for a queue in a build without CUPS.
std::unique_ptr<host::PrinterOutput> openRunOutput(const RunOptions &run, const std::string &capture,
                                                   const std::string &title, host::Error *error);
// True when run names a real printer (not the virtual one).
bool namesRealPrinter(const RunOptions &run);

// The output, capture or listing that is one of the resources, refused
// before any page: false after saying so on stderr.
bool outputsAreNotResources(const RunOptions &run, const std::string &capture, const host::Resources &resources);
// A warning on stderr for each resource that changed while the plug-in read
// it; kExitResourceChanged in place of kExitFinished then, else code.
int reportResourceChanges(const host::Resources &resources, int code);
// The line that says, before the first page, where the bytes go (path: the capture).
std::string outputLine(const host::PrinterOutput &output, const std::string &path);
// The kind the output of run will have, before it is opened.
host::OutputKind plannedKind(const RunOptions &run);
// "-o lp0": a note on stderr that it writes a file of that name, not a device.
void noteDeviceTypo(const std::string &path);

// The virtual printer's listing beside its capture: "vorl-capture.prn" -> "vorl-capture.txt".
std::string listingPathFor(const std::string &capture);

int listCommands(const GlobalOptions &options, bool json);
int runCommand(const GlobalOptions &options, const RunOptions &run);
int decodeStream(const std::string &file, bool json);

}  // namespace vorl::app
