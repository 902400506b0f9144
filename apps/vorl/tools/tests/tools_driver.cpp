// The tools' subcommands behind a minimal command line, for tests and for
// regenerating the documentation's pictures without the host program.
#include <CLI/CLI.hpp>

#include "apps/vorl/tools/tools.h"

int main(int argc, char **argv) {
    CLI::App app{"The catalogue and graph tools of vorl"};
    std::string plugin = VORL_PLUGIN_PATH;
    app.add_option("--plugin", plugin, "The plug-in to load");
    app.require_subcommand(1);
    int exitCode = 0;
    vorl::tools::addCommands(
        app, [&plugin] { return plugin; }, {}, &exitCode);
    CLI11_PARSE(app, argc, argv);
    return exitCode;
}
