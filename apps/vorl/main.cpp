// vorl: runs the printer maintenance wizards of the plug-in (nozzle check,
// head cleaning, print head alignment) on a printer or the built-in virtual
// printer, and decodes what a printer receives. This file only wires the
// command line; the subcommands live in subcommands.cpp.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apps/vorl/exit_codes.h"
#include "apps/vorl/help_formatter.h"
#include "hostlib/text/i18n.h"
#include "hostlib/text/languages.h"
#include "apps/vorl/locale_text.h"
#include "apps/vorl/maintenance_commands.h"
#include "apps/vorl/options.h"
#include "hostlib/outputs/output_target.h"
#include "hostlib/session/plugin.h"
#include "apps/vorl/printer_commands.h"
#include "hostlib/session/resources.h"
#include "hostlib/session/session.h"
#include "hostlib/text/visible_text.h"
#include "apps/vorl/subcommand_scope.h"
#include "apps/vorl/subcommands.h"
#include "apps/vorl/terminal.h"
#ifndef VORL_SERVE_PROGRAM
#include "apps/vorl/tools/tools.h"
#endif
#ifdef VORL_HAVE_SERVE
#include "apps/vorl/serve_options.h"
#endif
#include "hostlib/outputs/output_target.h"
#ifdef VORL_HAVE_CUPS
#include "hostlib/cups/cups_module.h"
#endif

namespace {

// "/usr/bin/vorl" -> "vorl": usage lines name the program, not the path.
std::string programName(const char *argv0) {
    const std::string path = argv0 != nullptr && *argv0 != '\0' ? argv0 : "vorl";
    return path.substr(path.rfind('/') + 1);
}

std::string subcommandNames(const vorl::app::SubcommandScope &scope) {
    std::string names;
    for (const std::string &name : scope.names()) names += (names.empty() ? "" : ", ") + name;
    return names;
}

// "--plugin", "--language", ...: the top level's options that take a value,
// as SubcommandScope reads the command line past them.
std::vector<std::string> valueOptions(const CLI::App &top) {
    std::vector<std::string> names;
    for (const CLI::Option *option : top.get_options()) {
        if (option->get_items_expected_min() == 0) continue;  // a flag takes no value
        for (const std::string &name : option->get_lnames()) names.push_back("--" + name);
    }
    return names;
}

// The top level's options that take a value and where each goes, for the
// command lines answered before the command line is built (earlyCommand);
// the same names as CommandLine::build gives them.
struct GlobalValue {
    std::string_view name;
    std::string vorl::app::GlobalOptions::*text = nullptr;
    std::optional<std::string> vorl::app::GlobalOptions::*optional = nullptr;
};
constexpr GlobalValue kGlobalValues[] = {
    {"--plugin", &vorl::app::GlobalOptions::plugin},
    {"--language", nullptr, &vorl::app::GlobalOptions::language},
    {"--catalogue", nullptr, &vorl::app::GlobalOptions::catalogue},
    {"--sheet-black", nullptr, &vorl::app::GlobalOptions::sheetBlack},
    {"--sheet-color", nullptr, &vorl::app::GlobalOptions::sheetColor},
    {"--sample-good", nullptr, &vorl::app::GlobalOptions::sampleGood},
    {"--sample-clean", nullptr, &vorl::app::GlobalOptions::sampleClean},
};

// `vorl --version` and `vorl list` without CLI11: building the command line
// costs more than either's own work. Only the command lines earlyCommand
// takes, which the built one reads the same way. Fills *global.
std::optional<vorl::app::EarlyCommand> earlyCommand(int argc, char **argv, vorl::app::GlobalOptions *global) {
    std::string_view names[std::size(kGlobalValues)];
    for (size_t i = 0; i < std::size(kGlobalValues); ++i) names[i] = kGlobalValues[i].name;
    const size_t count = static_cast<size_t>(argc);
    std::optional<vorl::app::EarlyCommand> early =
        vorl::app::earlyCommand(std::span<char *const>(argv, count).subspan(count == 0 ? 0 : 1), names);
    if (!early) return std::nullopt;
    for (const auto &[name, value] : early->values) {
        for (const GlobalValue &row : kGlobalValues) {
            if (row.name != name) continue;
            if (row.text != nullptr) (global->*row.text) = value;
            if (row.optional != nullptr) (global->*row.optional) = std::string(value);
        }
    }
    return early;
}

// The column the run will use, looked up before the command line is parsed
// so that --help and the parse errors already speak its language: the
// value of --language when it names one, else the environment's.
int32_t runLanguage(int argc, char **argv, const vorl::host::LanguageChoice &environment) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") break;
        std::optional<std::string_view> value;
        if (arg == "--language" && i + 1 < argc) value = argv[i + 1];
        if (arg.starts_with("--language=")) value = arg.substr(std::string_view("--language=").size());
        if (value) {
            if (const std::optional<int32_t> column = vorl::host::parseLanguage(*value)) return *column;
        }
    }
    return environment.column;
}

// CLI11's own words in the help texts.
void translateHelp(CLI::App &app) {
    app.formatter(std::make_shared<vorl::app::HelpFormatter>());
    const auto formatter = app.get_formatter();
    for (const char *label : {N_("Usage"), N_("OPTIONS"), N_("SUBCOMMAND"), N_("SUBCOMMANDS"), N_("Positionals"),
                              N_("REQUIRED"), N_("TEXT"), N_("INT")}) {
        formatter->label(label, _(label));
    }
    app.option_defaults()->group(_("Options"));
    app.set_help_flag("-h,--help", _("Print this help message and exit"));
}

// The headings of the subcommands' help, at every depth ("vorl catalogue
// check --help" too).
void translateGroups(CLI::App &app) {
    for (CLI::App *sub : app.get_subcommands({})) {
        sub->group(_("Subcommands"));
        if (CLI::Option *help = sub->get_help_ptr(); help != nullptr) help->group(_("Options"));
        translateGroups(*sub);
    }
}

// The program's version, then the plug-in's; exit 5 when it cannot be loaded.
int printVersion(const std::string &name, const std::string &pluginPath) {
    std::cout << name << " " << VORL_VERSION << "\n" << std::flush;
    vorl::host::Error error;
    const std::unique_ptr<vorl::host::Plugin> plugin = vorl::host::Plugin::load(pluginPath, &error);
    if (!plugin) {
        std::cerr << name << ": " << vorl::host::visibleText(error.message) << "\n";
        return vorl::app::kExitPlugin;
    }
    int32_t major = 0;
    int32_t minor = 0;
    plugin->getVersion(&major, &minor);
    std::cout << vorl::host::format(_("plug-in %1$s (%2$s)"),
                                    {std::to_string(major) + "." + std::to_string(minor), pluginPath})
              << "\n"
              << std::flush;
    return vorl::app::kExitFinished;
}

// A parse error that names the word not understood: an unknown subcommand
// or option at the top, else CLI11's own message.
// "nozzle-check, head-cleaning, head-alignment": what `vorl run` takes.
std::string commandSlugs() {
    std::string names;
    for (int32_t id = 1; id <= VORL_COMMAND_COUNT; ++id)
        names += (names.empty() ? "" : ", ") + std::string(vorl::host::Session::slug(id));
    return names;
}

// "vorl clean": the program and the subcommands parsed, deepest last, whose
// help a parse error points at.
std::string commandPath(const CLI::App &app) {
    std::string path = app.get_name();
    for (const CLI::App *at = &app;;) {
        const std::vector<CLI::App *> parsed = at->get_subcommands();
        if (parsed.empty()) return path;
        at = parsed.back();
        path += " " + at->get_name();
    }
}

// CLI11's message in the run's words: its errors carry their kind as a class
// and the names and values in an English sentence of a fixed shape.
std::string parseErrorText(const CLI::ParseError &error) {
    const std::string what = error.what();
    const auto between = [&what](std::string_view before, std::string_view middle) -> std::optional<std::string> {
        if (!what.starts_with(before)) return std::nullopt;
        const size_t at = what.find(middle, before.size());
        if (at == std::string::npos) return std::nullopt;
        return what.substr(before.size(), at - before.size());
    };
    const auto after = [&what](size_t at) { return what.substr(at); };
    if (dynamic_cast<const CLI::RequiredError *>(&error) != nullptr && what.ends_with(" is required")) {
        return vorl::host::format(_("%1$s is required"), {what.substr(0, what.size() - 12)});
    }
    if (dynamic_cast<const CLI::ConversionError *>(&error) != nullptr) {
        // "Could not convert: -n = abc", "The value abc is not an allowed value for -n"
        if (const std::optional<std::string> name = between("Could not convert: ", " = ")) {
            return vorl::host::format(
                _("%1$s cannot take \"%2$s\""),
                {*name, after(std::string_view("Could not convert: ").size() + name->size() + 3)});
        }
        if (const std::optional<std::string> value = between("The value ", " is not an allowed value for ")) {
            return vorl::host::format(_("%1$s cannot take \"%2$s\""),
                                      {after(std::string_view("The value ").size() + value->size() + 28), *value});
        }
    }
    if (dynamic_cast<const CLI::ArgumentMismatch *>(&error) != nullptr) {
        // "--output: 1 required TEXT missing"
        if (const size_t colon = what.find(": "); colon != std::string::npos && what.ends_with(" missing")) {
            return vorl::host::format(_("%1$s needs a value"), {what.substr(0, colon)});
        }
    }
    if (dynamic_cast<const CLI::ValidationError *>(&error) != nullptr) {
        // "--images: unknown not in {auto,always,never}"
        const size_t colon = what.find(": ");
        const size_t notIn = what.find(" not in {");
        if (colon != std::string::npos && notIn != std::string::npos && what.ends_with("}")) {
            std::string choices = what.substr(notIn + 9, what.size() - notIn - 10);
            for (char &c : choices) c = c == ',' ? ' ' : c;
            return vorl::host::format(_("%1$s takes one of %2$s, not \"%3$s\""),
                                      {what.substr(0, colon), choices, what.substr(colon + 2, notIn - colon - 2)});
        }
    }
    return what;
}

int reportParseError(CLI::App &app, const CLI::ParseError &error, const vorl::app::SubcommandScope &scope,
                     const CLI::App *runCommand, const std::string &command) {
    if (dynamic_cast<const CLI::RequiredError *>(&error) != nullptr && runCommand != nullptr && runCommand->parsed() &&
        command.empty()) {
        std::cerr << app.get_name() << " run: "
                  << vorl::host::format(_("a command is required; the commands are %1$s (\"%2$s list\" shows their "
                                          "titles)"),
                                        {commandSlugs(), app.get_name()})
                  << "\n"
                  << vorl::host::format(_("Run \"%1$s --help\" for the options."), {app.get_name() + " run"}) << "\n";
        return vorl::app::kExitUsage;
    }
    const std::vector<std::string> rest = app.remaining(true);
    const bool extras = dynamic_cast<const CLI::ExtrasError *>(&error) != nullptr ||
                        dynamic_cast<const CLI::RequiredError *>(&error) != nullptr;
    if (extras && !rest.empty()) {
        const std::string &word = rest.front();
        if (word.size() > 1 && word[0] == '-') {
            std::cerr << app.get_name() << ": " << vorl::host::format(_("unknown option \"%1$s\""), {word}) << "\n";
        } else if (app.get_subcommands().empty()) {
            std::cerr << app.get_name() << ": "
                      << vorl::host::format(_("unknown subcommand \"%1$s\"; the subcommands are %2$s"),
                                            {word, subcommandNames(scope)})
                      << "\n";
        } else {
            std::cerr << app.get_name() << ": " << vorl::host::format(_("unexpected argument \"%1$s\""), {word})
                      << "\n";
        }
        std::cerr << vorl::host::format(_("Run \"%1$s --help\" for the options."), {commandPath(app)}) << "\n";
        return vorl::app::kExitUsage;
    }
    // --help and its like: CLI11 prints the help.
    if (error.get_exit_code() == 0) {
        app.exit(error);
        return vorl::app::kExitFinished;
    }
    std::cerr << commandPath(app) << ": " << vorl::host::visibleText(parseErrorText(error)) << "\n"
              << vorl::host::format(_("Run \"%1$s --help\" for the options."), {commandPath(app)}) << "\n";
    return vorl::app::kExitUsage;
}

// The command line as CLI11 reads it, with the subcommands the scope wants
// (the one the arguments name, found past the top level's options) and where
// their values go.
struct CommandLine {
    vorl::app::SubcommandScope scope;
    std::unique_ptr<CLI::App> app;
    vorl::app::RunOptions run;
    std::string decodeFile;
    std::string images = "auto";
    bool version = false;
    bool json = false;
    int exitCode = vorl::app::kExitFinished;
    // Null when not built.
    CLI::App *list = nullptr;
    CLI::App *runCommand = nullptr;
    CLI::App *decode = nullptr;

    CommandLine(const std::string &name, vorl::app::GlobalOptions &global, std::span<char *const> argv) {
        build(name, global, argv, true);
    }
    CommandLine(const CommandLine &) = delete;
    CommandLine &operator=(const CommandLine &) = delete;

    // Every subcommand, in place of those built.
    void rebuild(const std::string &name, vorl::app::GlobalOptions &global, std::span<char *const> argv) {
        scope = vorl::app::SubcommandScope();
        list = runCommand = decode = nullptr;
        build(name, global, argv, false);
    }

private:
    // named: the scope is the subcommand argv names, else every subcommand.
    void build(const std::string &name, vorl::app::GlobalOptions &global, std::span<char *const> argv, bool named);
};

void CommandLine::build(const std::string &name, vorl::app::GlobalOptions &global, std::span<char *const> argv,
                        bool named) {
    app = std::make_unique<CLI::App>(
        _("vorl: printer maintenance - nozzle check, head cleaning and print head alignment"), name);
    CLI::App &top = *app;
    translateHelp(top);
    top.add_flag("--version", version, _("The program's version and the plug-in's"));
    top.require_subcommand(0, 1);
    top.fallthrough();
    top.add_option("--plugin", global.plugin,
                   vorl::host::format(_("The plug-in to load (default: %1$s)"), {vorl::host::defaultPluginPath()}));
    top.add_option("--language", global.language,
                   vorl::host::format(_("Catalogue column or code: %1$s (default: from LANGUAGE, LC_ALL, LC_MESSAGES "
                                        "or LANG)"),
                                      {vorl::host::languageChoices()}));
    top.add_option("--catalogue", global.catalogue, _("Message catalogue (resource slot 5)"));
    top.add_option("--sheet-black", global.sheetBlack, _("Black horizontal alignment sheet data (slot 2)"));
    top.add_option("--sheet-color", global.sheetColor, _("Color horizontal alignment sheet data (slot 3)"));
    top.add_option("--sample-good", global.sampleGood, _("Image of a good nozzle check (slot 4)"));
    top.add_option("--sample-clean", global.sampleClean, _("Image of a nozzle check that needs cleaning (slot 1)"));
    if (named) {
        const std::vector<std::string> values = valueOptions(top);
        const std::vector<std::string_view> names(values.begin(), values.end());
        scope = vorl::app::SubcommandScope(argv.subspan(argv.empty() ? 0 : 1), names);
    }

    if (scope.wants("list")) {
        list = top.add_subcommand("list", _("List the maintenance commands: id, short name and title"));
        list->add_flag("--json", json, _("As JSON (see vorl(1))"));
    }

    if (scope.wants("run")) {
        runCommand =
            top.add_subcommand("run", _("Run a maintenance wizard, interactively in a terminal or from answers"));
        runCommand
            // TRANSLATORS: the name of an argument in the help texts: one word, no spaces.
            ->add_option(_("command"), run.command,
                         _("Command id, short name (nozzle-check, head-cleaning, head-alignment) or title"))
            ->required();
        runCommand->add_option(
            "-o,--output", run.output,
            vorl::host::format(_("Printer: %1$s (default: VORL_PRINTER, then the configured printer, else the virtual "
                                 "printer)"),
                               {vorl::host::outputValuesHelp(true)}));
        runCommand->add_option("--queue", run.queue, _("A CUPS queue as the printer (the same as -o cups:QUEUE)"));
        runCommand->add_option("--capture", run.capture,
                               _("Virtual printer capture file (default: vorl-COMMAND.prn, e.g. "
                                 "vorl-nozzle-check.prn); the decoded listing goes beside it as .txt"));
        runCommand
            ->add_option("-a,--answer", run.answers,
                         _("Answer for the next page: a button by number or label, radio=CHOICE, PICKER=VALUE; items "
                           "separated by ';' (repeat once per page)"))
            ->allow_extra_args(false);
        runCommand->add_option("--script", run.script, _("Answers one per line from FILE, or - for stdin"));
        runCommand->add_flag("--defaults", run.defaults, _("Pages without an answer keep their current choices"));
        runCommand->add_flag("--json", run.json, _("The outcome as JSON on stdout, each job sent (see vorl(1))"));
        runCommand->add_flag("--ignore-status", run.ignoreStatus,
                             _("Send also what the printer's status speaks against (out of paper, stopped, an ink "
                               "low): a warning, no question"));
        runCommand
            ->add_option("--images", images,
                         _("Sample pictures: auto (on a UTF-8 terminal with colours), always or never (their paths "
                           "only)"))
            ->check(CLI::IsMember({"auto", "always", "never"}))
            ->capture_default_str();
    }

    if (scope.wants("decode")) {
        decode = top.add_subcommand("decode", _("Decode a printer stream: one line per command, problems by offset"));
        // TRANSLATORS: the name of an argument in the help texts: one word, no spaces.
        decode->add_option(_("file"), decodeFile, _("The capture to read, or - for stdin"))->required();
        decode->add_flag("--json", json, _("As JSON (see vorl(1))"));
    }

#ifndef VORL_SERVE_PROGRAM
    // The translators' and support tools: vorl's, not the web program's.
    vorl::tools::addCommands(
        top, [&global] { return vorl::app::pluginPath(global); },
        [this](std::string_view command) { return scope.wants(command); }, &exitCode);
#endif
    vorl::app::addMaintenanceCommands(top, scope, global, &exitCode);
    vorl::app::addPrinterCommands(top, scope, &exitCode);
#ifdef VORL_HAVE_SERVE
    vorl::app::addServeCommand(top, scope, global, argv, &exitCode);
#endif

    translateGroups(top);
}

// Whether stdout carries data rather than text for people: JSON (--json,
// UTF-8 whatever the terminal) or the catalogue tools' files.
bool dataOnStdout(int argc, char **argv, const CLI::App &app) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") break;
        if (arg == "--json") return true;
    }
    const std::vector<const CLI::App *> built = app.get_subcommands([](const CLI::App *) { return true; });
    return built.size() == 1 && built.front()->get_name() == "catalogue";
}

// Said once on a terminal when its text cannot be shown in full: the locale
// the environment names is not installed (its character set is still
// used), or the C locale's ASCII lacks the language's letters.
void sayLocaleHint(const std::string &ctypeName, bool localeLoaded, const std::string &charset, int32_t column) {
    if (::isatty(STDERR_FILENO) != 1) return;
    const std::string code = vorl::host::messageLanguage(column);
    std::string line;
    if (!localeLoaded && !ctypeName.empty()) {
        line = vorl::host::format(_("the locale %1$s is not installed; install it (dpkg-reconfigure locales) or use "
                                    "LC_ALL=C.UTF-8 LANGUAGE=%2$s"),
                                  {vorl::host::visibleText(ctypeName), code});
    } else if (vorl::app::isAscii(charset) && column != 0) {
        line = vorl::host::format(_("the locale %1$s has only ASCII letters, so some are shown plainly; use "
                                    "LC_ALL=C.UTF-8 LANGUAGE=%2$s for all of them"),
                                  {ctypeName.empty() ? std::string("C") : vorl::host::visibleText(ctypeName), code});
    }
    if (!line.empty()) std::cerr << vorl::app::noticeText(line, STDERR_FILENO) << std::flush;
}

int run(int argc, char **argv) {
    // A printer that goes away must give EPIPE and a message, not kill us.
    std::signal(SIGPIPE, SIG_IGN);
    // The terminal's character set decides whether images can be drawn and
    // what texts are converted to; a locale that is not installed still
    // names it. Texts for people reach them in it, stderr's all of them;
    // JSON, printer bytes and the tools' files stay UTF-8 (or bytes).
    const std::string ctypeName = vorl::app::environmentCtype();
    const bool localeLoaded = std::setlocale(LC_CTYPE, "") != nullptr;
    const std::string charset = vorl::app::terminalCharset(localeLoaded);
    vorl::app::useTerminalCharset(charset);
    const vorl::app::ConvertedStream errors(std::cerr, charset);
    const std::string name = programName(argc > 0 ? argv[0] : nullptr);
    vorl::app::GlobalOptions global;
    global.environment = vorl::host::languageFromEnvironment();
    if (const char *variable = std::getenv("LANGUAGE"); variable != nullptr) global.languageVariable = variable;
    const int32_t column = runLanguage(argc, argv, global.environment);
    if (column != 0) vorl::host::startTranslations(vorl::host::messageLanguage(column), vorl::host::defaultLocaleDir());
    sayLocaleHint(ctypeName, localeLoaded, charset, column);

    if (const std::optional<vorl::app::EarlyCommand> early = earlyCommand(argc, argv, &global)) {
        std::optional<vorl::app::ConvertedStream> output;
        if (!early->json) output.emplace(std::cout, charset);
        if (early->kind == vorl::app::EarlyCommand::Kind::version)
            return printVersion(name, vorl::app::pluginPath(global));
        return vorl::app::listCommands(global, early->json);
    }

    CommandLine line(name, global, std::span<char *const>(argv, static_cast<size_t>(argc)));
    // A word that names no subcommand: built again with all of them, for the
    // messages and the help that list them.
    if (line.scope.missedNamed()) line.rebuild(name, global, std::span<char *const>(argv, static_cast<size_t>(argc)));
    CLI::App &app = *line.app;
    vorl::app::RunOptions &run = line.run;
    // Before the parse: --help and the one-shots' callbacks write as it goes.
    std::optional<vorl::app::ConvertedStream> output;
    if (!dataOnStdout(argc, argv, app)) output.emplace(std::cout, charset);

    if (argc <= 1) {
        std::cerr << vorl::host::format(_("Usage: %1$s [OPTIONS] SUBCOMMAND [ARGUMENTS]"), {name}) << "\n"
                  << vorl::host::format(_("Subcommands: %1$s"), {subcommandNames(line.scope)}) << "\n"
                  << vorl::host::format(_("Run \"%1$s --help\" for the options, \"man vorl\" for the manual."), {name})
                  << "\n";
        return vorl::app::kExitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &error) {
        return reportParseError(app, error, line.scope, line.runCommand, run.command);
    }
    if (line.version) return printVersion(name, vorl::app::pluginPath(global));
    if (app.get_subcommands().empty()) {
        std::cerr << name << ": "
                  << vorl::host::format(_("a subcommand is required; the subcommands are %1$s"),
                                        {subcommandNames(line.scope)})
                  << "\n";
        return vorl::app::kExitUsage;
    }
    const auto parsed = [](const CLI::App *command) { return command != nullptr && command->parsed(); };
    if (parsed(line.list)) return vorl::app::listCommands(global, line.json);
    if (parsed(line.runCommand)) {
        run.images = line.images == "always"  ? vorl::app::ImageMode::always
                     : line.images == "never" ? vorl::app::ImageMode::never
                                              : vorl::app::ImageMode::automatic;
        return vorl::app::runCommand(global, run);
    }
    if (parsed(line.decode)) return vorl::app::decodeStream(line.decodeFile, line.json);
    return line.exitCode;
}

}  // namespace

int main(int argc, char **argv) {
    // Before anything is opened: a closed stdout must not become the capture.
    vorl::host::guardStandardStreams();
#ifdef VORL_HAVE_CUPS
    // -o cups:NAME and --queue, for every subcommand; libcups is loaded
    // with the module when a queue is first opened.
    vorl::host::registerCupsModule();
#endif
    int code = vorl::app::kExitInternal;
    try {
        code = run(argc, argv);
    } catch (const std::exception &error) {
        // Out of memory, or a library failing in a way the program does not expect.
        std::fprintf(stderr, "vorl: %s\n", error.what());
        return vorl::app::kExitInternal;
    } catch (...) {
        std::fprintf(stderr, "vorl: failed inside (an exception that is not a std::exception)\n");
        return vorl::app::kExitInternal;
    }
    return vorl::app::checkStandardStreams(code);
}
