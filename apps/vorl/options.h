// What the command line asked for, filled by main's CLI wiring and read by
// the subcommands.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "apps/vorl/terminal.h"
#include "hostlib/text/languages.h"

namespace vorl::app {

struct GlobalOptions {
    std::string plugin;                   // empty: the default plug-in
    std::optional<std::string> language;  // a column number or code; unset: the locale
    // What the environment asks for, read before the program's messages
    // took their language (which sets LANGUAGE).
    host::LanguageChoice environment;
    // LANGUAGE as the program found it (unset: nullopt), for the programs it
    // runs in its place (vorl-serve).
    std::optional<std::string> languageVariable;
    std::optional<std::string> catalogue;  // each unset resource takes its shipped default
    std::optional<std::string> sheetBlack;
    std::optional<std::string> sheetColor;
    std::optional<std::string> sampleGood;
    std::optional<std::string> sampleClean;
};

struct RunOptions {
    std::string command;
    std::optional<std::string> output;   // a path, "-" for stdout or cups:QUEUE; unset: the virtual printer
    std::optional<std::string> queue;    // a CUPS queue (the same as -o cups:QUEUE)
    std::optional<std::string> capture;  // unset: vorl-COMMAND.prn, by the command's short name
    std::vector<std::string> answers;
    std::optional<std::string> script;  // a file of answers, or "-" for stdin
    bool defaults = false;
    bool json = false;          // the outcome as JSON on stdout, the pages on stderr
    bool ignoreStatus = false;  // send what the printer's status speaks against, with a warning
    ImageMode images = ImageMode::automatic;
};

}  // namespace vorl::app
