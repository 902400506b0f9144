// runServe in the program vorl-serve: the web wizard itself.
#include <iostream>
#include <optional>

#include "apps/serve/serve_command.h"
#include "apps/vorl/exit_codes.h"
#include "apps/vorl/serve_options.h"
#include "apps/vorl/subcommands.h"
#include "hostlib/outputs/output_target.h"
#include "hostlib/printers/printer_choice.h"
#include "hostlib/text/visible_text.h"

namespace vorl::app {

int runServe(const GlobalOptions &global, const ServeOptions &options, std::span<char *const>) {
    host::Error error;
    // The choice of the printer, the capture check and the server report through the same error,
    // whose kind gives the exit status.
    const auto refuse = [&error] {
        std::cerr << "vorl: " << host::visibleText(error.message) << "\n";
        return exitCodeFor(error.kind);
    };
    // The printer named, else the default printer, else the virtual printer.
    const std::optional<host::OutputTarget> target =
        host::choosePrinter({options.output, options.queue, options.capture.value_or(kDefaultCapture)},
                            host::WithoutPrinter::virtualPrinter, &error);
    // The target is tested before it is dereferenced. The capture goes in as given, without its
    // default name, so that leaving --capture out never conflicts with a real printer.
    if (!target || !captureFitsOutput(options.capture, *target, &error)) return refuse();
    serve::ServeSettings settings{options.listen, *target, options.open, options.ignoreStatus};
    host::HostSession host;
    // startSession has already written its message when it fails, so its status is returned
    // directly; refuse would print the unrelated error.
    if (const int failed = startSession(global, Pictures::shown, &host); failed != kExitFinished) return failed;
    if (!serve::serve(settings, host, &error)) return refuse();
    return kExitFinished;
}

}  // namespace vorl::app
