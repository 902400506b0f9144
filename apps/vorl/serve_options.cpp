/*
 * Declares the command line of "serve" on a CLI11 app and ties it to runServe. addServeCommand
 * binds each option to a field of one ServeOptions, and parsing fills those fields before the
 * callback reads them. The callback hands runServe the parsed options together with the untouched
 * command line and stores its result in exitCode.
 */
#include "apps/vorl/serve_options.h"

#include <memory>

#include "hostlib/outputs/output_target.h"
#include "hostlib/text/i18n.h"

namespace vorl::app {

void addServeCommand(CLI::App &app, SubcommandScope &scope, const GlobalOptions &global,
                     std::span<char *const> arguments, int *exitCode) {
    if (!scope.wants("serve")) return;
    // Shared, since the options and the callback refer to this object after addServeCommand has
    // returned; the callback's copy keeps it alive.
    auto options = std::make_shared<ServeOptions>();
    CLI::App *command = app.add_subcommand(
        "serve", _("Run the wizards in a web browser: prints the address to open (with its access token)"));
    command->add_option("--listen", options->listen,
                        host::format(_("ADDRESS:PORT to listen on (default 127.0.0.1:%1$s; port 0 picks a free one)"),
                                     {std::to_string(serve::kDefaultPort)}));
    command->add_option("-o,--output", options->output,
                        host::format(_("Printer: %1$s (default: VORL_PRINTER, then the configured printer, else "
                                       "the virtual printer)"),
                                     {host::outputValuesHelp(false)}));
    command->add_option("--queue", options->queue, _("A CUPS queue as the printer (the same as -o cups:QUEUE)"));
    // default_str changes only the help text: capture stays unset unless given, so a named file
    // can be told from the default.
    command->add_option("--capture", options->capture, _("Virtual printer capture file"))->default_str(kDefaultCapture);
    command->add_flag("--open", options->open, _("Open the address with xdg-open"));
    command->add_flag("--ignore-status", options->ignoreStatus,
                      _("Send also what the printer's status speaks against (out of paper, stopped, an ink low): a "
                        "warning, no question"));
    command->callback([&global, exitCode, options, arguments] { *exitCode = runServe(global, *options, arguments); });
}

}  // namespace vorl::app
