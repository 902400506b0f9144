// What the command line asked for, filled by main's CLI wiring and read by
// the subcommands.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "languages.h"

namespace vorl::app {

struct GlobalOptions {
    std::string plugin;                    // empty: the default plug-in
    std::optional<std::string> language;   // a column number or code; unset: the locale
    // What the environment asks for, read before the program's messages
    // took their language (which sets LANGUAGE).
    LanguageChoice environment;
    std::optional<std::string> catalogue;  // each unset resource takes its shipped default
    std::optional<std::string> sheetBlack;
    std::optional<std::string> sheetColor;
    std::optional<std::string> sampleGood;
    std::optional<std::string> sampleClean;
};

struct RunOptions {
    std::string command;
    std::optional<std::string> output;  // a path, or "-" for stdout; unset: the virtual printer
    std::string capture = "vorl-capture.prn";
    std::vector<std::string> answers;
    std::optional<std::string> script;  // a file of answers, or "-" for stdin
    bool defaults = false;
    bool json = false;  // the outcome as JSON on stdout, the pages on stderr
};

}  // namespace vorl::app
