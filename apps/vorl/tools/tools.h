// The translators' and support tools of the host program: the catalogue
// template and checker, and the wizard graph. They work through the
// plug-in's interface only, with a host of their own (see the toolkit's walk_host.h).
#pragma once

#include <functional>
#include <string>

#include <string_view>

#include <CLI/CLI.hpp>

namespace vorl::tools {

// Adds the subcommands "catalogue" (with "template" and "check FILE") and "graph" to app (only
// those for which wants(name) is true, when wants is given). pluginPath() gives the plug-in to
// load (the program's --plugin option or the installed default); a command that runs stores its
// exit status in exitCode.
void addCommands(CLI::App &app, std::function<std::string()> pluginPath,
                 const std::function<bool(std::string_view)> &wants, int *exitCode = {});

}  // namespace vorl::tools
