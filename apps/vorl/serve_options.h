// "vorl serve": the web wizard's command line, on top of apps/serve.
#pragma once

#include <CLI/CLI.hpp>

#include "apps/vorl/options.h"

namespace vorl::app {

// Adds the subcommand "serve" to app; when it runs, its exit status goes to
// exitCode. global holds the program's global options (plug-in, language,
// resources), read when the command runs.
void addServeCommand(CLI::App &app, const GlobalOptions &global, int &exitCode);

}  // namespace vorl::app
