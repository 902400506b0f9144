// The subcommands about printers rather than jobs: devices (the printers
// this machine can reach), config (the default printer) and history (the
// maintenance done so far).
#pragma once

#include <CLI/CLI.hpp>

namespace vorl::app {

// Adds the subcommands to app; the one that runs sets exitCode.
void addPrinterCommands(CLI::App &app, int &exitCode);

}  // namespace vorl::app
