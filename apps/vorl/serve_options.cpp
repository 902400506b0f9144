#include "apps/vorl/serve_options.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "apps/serve/serve_command.h"
#include "apps/vorl/exit_codes.h"
#include "apps/vorl/subcommands.h"
#include "hostlib/output_target.h"
#include "hostlib/printer_choice.h"
#include "hostlib/visible_text.h"

namespace vorl::app {

namespace {

struct ServeOptions {
    std::string listen = "127.0.0.1:" + std::to_string(serve::kDefaultPort);
    std::optional<std::string> output;
    std::optional<std::string> queue;  // a CUPS queue (the same as -o cups:QUEUE)
    std::string capture = "vorl-capture.prn";
    bool open = false;
};

int runServe(const GlobalOptions &global, const ServeOptions &options) {
    host::Error error;
    const auto refuse = [&error] {
        std::cerr << "vorl: " << host::visibleText(error.message) << "\n";
        return exitCodeFor(error.kind);
    };
    // The printer named, else the default printer, else the virtual printer.
    const std::optional<host::OutputTarget> target = host::choosePrinter(
        {options.output, options.queue, options.capture}, host::WithoutPrinter::virtualPrinter, &error);
    if (!target) return refuse();
    serve::ServeSettings settings{options.listen, *target, options.open};
    host::HostSession host;
    if (const int failed = startSession(global, &host); failed != kExitFinished) return failed;
    if (!serve::serve(settings, host, &error)) return refuse();
    return kExitFinished;
}

}  // namespace

void addServeCommand(CLI::App &app, const GlobalOptions &global, int &exitCode) {
    auto options = std::make_shared<ServeOptions>();
    CLI::App *command = app.add_subcommand(
        "serve", "Run the wizards in a web browser: prints the address to open (with its access token)");
    command->add_option("--listen", options->listen,
                        "ADDRESS:PORT to listen on (default 127.0.0.1:" + std::to_string(serve::kDefaultPort) +
                            "; port 0 picks a free one)");
    command->add_option("-o,--output", options->output,
                        "Printer: a device such as /dev/usb/lp0, a file or cups:QUEUE (default: the virtual printer)");
    command->add_option("--queue", options->queue, "A CUPS queue as the printer (the same as -o cups:QUEUE)");
    command->add_option("--capture", options->capture, "Virtual printer capture file")->capture_default_str();
    command->add_flag("--open", options->open, "Open the address with xdg-open");
    command->callback([&global, &exitCode, options] { exitCode = runServe(global, *options); });
}

}  // namespace vorl::app
