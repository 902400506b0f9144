// The one-shot maintenance commands (clean, nozzle-check, alignment-sheet,
// set-alignment) and list-queues: no wizard to click through, the toolkit's
// maintenance mapping clicks it, exactly as the CUPS filter does.
#pragma once

#include <CLI/CLI.hpp>

#include "apps/vorl/options.h"
#include "apps/vorl/subcommand_scope.h"

namespace vorl::app {

// Adds the subcommands the scope wants to app; the one that runs sets exitCode.
void addMaintenanceCommands(CLI::App &app, SubcommandScope &scope, const GlobalOptions &global, int *exitCode);

}  // namespace vorl::app
