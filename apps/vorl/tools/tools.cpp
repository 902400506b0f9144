/*
 * Puts the "catalogue" and "graph" subcommands on a CLI11 app and ties each to the function that
 * does its work. Parsing fills option objects held by shared pointers, and the command's callback
 * then reads them, asks for the plug-in's path, runs the command on the standard streams and
 * stores the status through exitCode. Nothing is loaded or written while the commands are being
 * added.
 */
#include "apps/vorl/tools/tools.h"

#include <iostream>
#include <memory>

#include "apps/vorl/tools/tool_commands.h"
#include "hostlib/text/i18n.h"

namespace vorl::tools {

namespace {

struct CheckOptions {
    std::string file;
    bool strict = false;
};

}  // namespace

void addCommands(CLI::App &app, std::function<std::string()> pluginPath,
                 const std::function<bool(std::string_view)> &wants, int *exitCode) {
    // An empty wants lets every name through. Holding it by reference is enough, as the lambda is
    // used only within this call.
    const auto wanted = [&wants](std::string_view name) { return !wants || wants(name); };
    if (wanted("catalogue")) {
        CLI::App *catalogue =
            app.add_subcommand("catalogue", _("Write a message catalogue template, or check a catalogue"));
        // "catalogue" alone is refused by the parser, so one of its two subcommands has to be
        // named.
        catalogue->require_subcommand(1);

        // CLI11 keeps a reference to the variable an option fills, and parsing happens after this
        // function has returned. The callback's copy of the shared pointer keeps the string alive
        // until then.
        auto templateOutput = std::make_shared<std::string>("-");
        CLI::App *templateCommand = catalogue->add_subcommand(
            "template", _("Write a catalogue with one record for every text the plug-in shows and empty translations"));
        templateCommand->add_option("-o,--output", *templateOutput, _("Where to write it (- for standard output)"));
        // pluginPath is called when the command runs, not here, so a path set after the commands
        // were added still counts. exitCode is held as a bare pointer and must stay valid until
        // parsing is over.
        templateCommand->callback([pluginPath, templateOutput, exitCode] {
            *exitCode = runTemplate(pluginPath(), *templateOutput, std::cout, std::cerr);
        });

        auto check = std::make_shared<CheckOptions>();
        CLI::App *checkCommand = catalogue->add_subcommand(
            "check", _("Report everything the plug-in's loader would read otherwise than meant; exit 1 on errors"));
        // TRANSLATORS: the name of an argument in the help texts: one word, no spaces.
        checkCommand->add_option(_("file"), check->file, _("The catalogue (- for standard input)"))->required();
        checkCommand->add_flag("--strict", check->strict, _("Warnings fail the check too"));
        checkCommand->callback([pluginPath, check, exitCode] {
            *exitCode = runCheck(pluginPath(), check->file, check->strict, std::cout, std::cerr);
        });
    }

    if (wanted("graph")) {
        // Held by the callback like the options above. Options that are not given keep the
        // defaults of GraphOptions.
        auto graph = std::make_shared<GraphOptions>();
        CLI::App *graphCommand = app.add_subcommand(
            "graph", _("Draw the wizards: pages, buttons with their status, and what each button sends"));
        graphCommand->add_option("-c,--command", graph->commands, _("Only this command (id or name); may repeat"));
        graphCommand->add_option("-o,--output", graph->output, _("Where to write it (- for standard output)"));
        // Other values are refused as parse errors before the callback runs. Without the option
        // the format stays empty and runGraph picks one from the output's name.
        graphCommand->add_option("--format", graph->format, _("dot or svg (default: svg for a .svg output, else dot)"))
            ->check(CLI::IsMember({"dot", "svg"}));
        graphCommand->callback(
            [pluginPath, graph, exitCode] { *exitCode = runGraph(pluginPath(), *graph, std::cout, std::cerr); });
    }
}

}  // namespace vorl::tools
