// "vorl serve": the web wizard's command line. vorl itself only parses it
// and runs the program vorl-serve with the same command line
// (serve_launch.cpp), so that libmicrohttpd is mapped by the web wizard
// alone; vorl-serve is built from the same main.cpp and these options, and
// runs the wizard on top of apps/serve (serve_run.cpp).
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <span>
#include <string>

#include "apps/serve/listen_address.h"
#include "apps/vorl/options.h"
#include "apps/vorl/subcommand_scope.h"

namespace vorl::app {

// The virtual printer's file when --capture names none.
inline constexpr const char *kDefaultCapture = "vorl-capture.prn";

struct ServeOptions {
    std::string listen = "127.0.0.1:" + std::to_string(serve::kDefaultPort);
    std::optional<std::string> output;
    std::optional<std::string> queue;    // a CUPS queue (the same as -o cups:QUEUE)
    std::optional<std::string> capture;  // unset: kDefaultCapture
    bool open = false;
    bool ignoreStatus = false;  // no question before what the printer's status speaks against: a warning
};

// Adds the subcommand "serve" to app when the scope wants it; when it runs,
// its exit status goes to exitCode. global holds the program's global options
// (plug-in, language, resources), read when the command runs; arguments is
// the program's whole command line (argv, argv[0] first).
void addServeCommand(CLI::App &app, SubcommandScope &scope, const GlobalOptions &global,
                     std::span<char *const> arguments, int *exitCode);

// Runs the subcommand: in vorl by running vorl-serve with arguments, which
// returns only when that fails; in vorl-serve itself.
int runServe(const GlobalOptions &global, const ServeOptions &options, std::span<char *const> arguments);

}  // namespace vorl::app
