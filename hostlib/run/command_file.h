// Reads a CUPS command file (application/vnd.cups-command): the first line
// is "#CUPS-COMMAND"; then one command per line, a name and arguments
// separated by white space; lines starting with '#' and blank lines are
// comments. The file comes from whoever may print to the queue, so nothing
// in it is trusted: overlong lines, bytes that are not text and files that
// are not command files at all are reported by file name and line number.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "hostlib/core/error.h"

namespace vorl::host {

// Longest line (without its line end) a command file may hold.
inline constexpr size_t kCommandLineLimit = 1024;
// Most command lines (refused ones included) one file may hold; the rest
// are refused as one, so a file of a million "Clean all" lines cannot drain
// the ink, nor a million bad lines flood the log.
inline constexpr size_t kCommandFileCommandLimit = 64;

// One command line, or the reason it cannot be run (error not empty: name
// and arguments are then empty).
struct FileCommand {
    int line = 0;                   // from 1
    std::string name;               // as written; compare without letter case
    std::vector<std::string> args;  // split at spaces and tabs
    std::string error;              // "FILE:LINE: why", empty for a command
};

struct CommandFile {
    // False when the text is no command file at all (no "#CUPS-COMMAND"
    // first line): *error says why and commands is empty.
    bool isCommandFile = false;
    std::vector<FileCommand> commands;  // in file order, refused lines too
};

// Reads the whole text; fileName only labels the messages ("FILE:LINE: ...").
// Never fails on bytes: every problem is an entry of its own, or a false
// isCommandFile with *error (kind input) filled.
CommandFile parseCommandFile(std::string_view text, std::string_view fileName, Error *error);

// True when name equals expected ignoring ASCII letter case.
bool sameCommandName(std::string_view name, std::string_view expected);

}  // namespace vorl::host
