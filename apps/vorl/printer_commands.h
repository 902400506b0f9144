// The subcommands about printers rather than jobs: devices (the printers
// this machine can reach), config (the default printer) and history (the
// maintenance done so far).
#pragma once

#include <CLI/CLI.hpp>

#include "apps/vorl/subcommand_scope.h"

namespace vorl::app {

// Adds the subcommands the scope wants to app; the one that runs sets exitCode.
void addPrinterCommands(CLI::App &app, SubcommandScope &scope, int *exitCode);

}  // namespace vorl::app
