// "vorl serve": the three wizards as a local web application.
#pragma once

#include <CLI/CLI.hpp>

#include "apps/vorl/options.h"

namespace vorl::serve {

// Adds the subcommand "serve" to app; when it runs, its exit status goes to
// exitCode. global holds the program's global options (plug-in, language,
// resources), read when the command runs.
void addCommand(CLI::App &app, const app::GlobalOptions &global, int &exitCode);

}  // namespace vorl::serve
