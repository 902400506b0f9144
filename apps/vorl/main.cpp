// vorl: runs the printer maintenance wizards of the plug-in (nozzle check,
// head cleaning, print head alignment) on a printer or the built-in virtual
// printer, and decodes what a printer receives. This file only wires the
// command line; the subcommands live in subcommands.cpp.
#include <CLI/CLI.hpp>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <exception>

#include "exit_codes.h"
#include "languages.h"
#include "options.h"
#include "resources.h"
#include "subcommands.h"
#include "tools.h"

namespace {

int run(int argc, char **argv) {
    // A printer that goes away must give EPIPE and a message, not kill us.
    std::signal(SIGPIPE, SIG_IGN);
    // The terminal's character set decides whether images can be drawn.
    std::setlocale(LC_CTYPE, "");

    vorl::app::GlobalOptions global;
    vorl::app::RunOptions run;
    std::string decodeFile;

    CLI::App app{"vorl: printer maintenance - nozzle check, head cleaning and print head alignment"};
    app.set_version_flag("--version", VORL_VERSION);
    app.require_subcommand(1);
    app.fallthrough();
    app.add_option("--plugin", global.plugin, "The plug-in to load (default: " + vorl::host::defaultPluginPath() + ")");
    app.add_option(
        "--language", global.language,
        "Catalogue column or code: " + vorl::app::languageChoices() + " (default: from LC_ALL, LC_MESSAGES or LANG)");
    app.add_option("--catalogue", global.catalogue, "Message catalogue (resource slot 5)");
    app.add_option("--sheet-black", global.sheetBlack, "Black horizontal alignment sheet data (slot 2)");
    app.add_option("--sheet-color", global.sheetColor, "Color horizontal alignment sheet data (slot 3)");
    app.add_option("--sample-good", global.sampleGood, "Image of a good nozzle check (slot 4)");
    app.add_option("--sample-clean", global.sampleClean, "Image of a nozzle check that needs cleaning (slot 1)");

    CLI::App *list = app.add_subcommand("list", "List the maintenance commands: id, short name and title");

    CLI::App *runCommand =
        app.add_subcommand("run", "Run a maintenance wizard, interactively in a terminal or from answers");
    runCommand
        ->add_option("command", run.command,
                     "Command id, short name (nozzle-check, head-cleaning, head-alignment) or title")
        ->required();
    runCommand->add_option(
        "-o,--output", run.output,
        "Printer: a device such as /dev/usb/lp0, a file, or - for stdout (default: the virtual printer)");
    runCommand->add_option("--capture", run.capture,
                           "Virtual printer capture file (default: vorl-COMMAND.prn, e.g. vorl-nozzle-check.prn); "
                           "the decoded listing goes beside it as .txt");
    runCommand
        ->add_option("-a,--answer", run.answers,
                     "Answer for the next page: a button by number or label, radio=CHOICE, PICKER=VALUE; items "
                     "separated by ';' (repeat once per page)")
        ->allow_extra_args(false);
    runCommand->add_option("--script", run.script, "Answers one per line from FILE, or - for stdin");
    runCommand->add_flag("--defaults", run.defaults, "Pages without an answer keep their current choices");

    CLI::App *decode =
        app.add_subcommand("decode", "Decode a printer stream: one line per command, problems by offset");
    decode->add_option("file", decodeFile, "The capture to read, or - for stdin")->required();

    int exitCode = vorl::app::kExitFinished;
    vorl::tools::addCommands(
        app, [&global] { return vorl::app::pluginPath(global); }, exitCode);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &error) {
        const int code = app.exit(error);
        return code == 0 ? vorl::app::kExitFinished : vorl::app::kExitUsage;
    }
    if (list->parsed()) return vorl::app::listCommands(global);
    if (runCommand->parsed()) return vorl::app::runCommand(global, run);
    if (decode->parsed()) return vorl::app::decodeStream(decodeFile);
    return exitCode;
}

}  // namespace

int main(int argc, char **argv) {
    // Before anything is opened: a closed stdout must not become the capture.
    vorl::app::guardStandardStreams();
    int code = vorl::app::kExitInternal;
    try {
        code = run(argc, argv);
    } catch (const std::exception &error) {
        // Out of memory, or a library failing in a way the program does not expect.
        std::fprintf(stderr, "vorl: %s\n", error.what());
    }
    return vorl::app::checkStandardStreams(code);
}
