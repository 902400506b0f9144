// What each tool command does, apart from its command line. Each returns the
// exit status: 0 done (and, for a check, nothing wrong), 1 problems found,
// 2 the command could not run (no plug-in, no file, no dot).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vorl::tools {

// Writes the catalogue template to output ("-": out).
int runTemplate(const std::string &pluginPath, const std::string &output, std::ostream &out, std::ostream &err);

// Checks the catalogue at path ("-": standard input) against the plug-in's
// texts and reports to out. strict: warnings fail the check too.
int runCheck(const std::string &pluginPath, const std::string &path, bool strict, std::ostream &out, std::ostream &err);

struct GraphOptions {
    std::vector<std::string> commands;  // ids or names; empty: every command
    std::string output = "-";
    std::string format;  // "dot" or "svg"; empty: svg for a .svg output, else dot
};

int runGraph(const std::string &pluginPath, const GraphOptions &options, std::ostream &out, std::ostream &err);

}  // namespace vorl::tools
