// The subcommands as the host program's command line reaches them.
#include "apps/vorl/tools/tools.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "tests/support/temp_dir.h"
#include "tests/support/test_host.h"

namespace {

using testing::HasSubstr;
using testing::StartsWith;

// Parses the arguments in a fresh app with the subcommands added, and gives the status the command
// stored in exitCode. A parse error gives CLI11's own code instead, and -1 would mean that no
// command stored a status.
int run(std::vector<std::string> args) {
    CLI::App app{"test"};
    app.require_subcommand(1);
    int exitCode = -1;
    vorl::tools::addCommands(
        app, [] { return std::string(vorl::test::pluginPath()); }, {}, &exitCode);
    std::reverse(args.begin(), args.end());  // CLI11 takes them last first
    try {
        app.parse(args);
    } catch (const CLI::ParseError &e) {
        return app.exit(e);
    }
    return exitCode;
}

// Files in a directory of this process's own: test runs of several builds at
// once must not share a name.
std::string temp(const std::string &name, const std::string &text = "") {
    // Static, so every call in this process shares the one directory.
    static const vorl::test::TempDir directory;
    const std::string path = directory / name;
    // Without text the file is not created: the caller gets only a path for a command to write to.
    if (!text.empty()) std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string read(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(ToolsCommandLine, TemplateThenCheckThenGraph) {
    const std::string catalogue = temp("template.cat");
    ASSERT_EQ(run({"catalogue", "template", "-o", catalogue}), 0);
    EXPECT_THAT(read(catalogue), StartsWith("Nozzle Check$$$$$$$$$$$\n"));
    // A fresh template is well formed but wholly untranslated.
    EXPECT_EQ(run({"catalogue", "check", catalogue}), 0);
    // The same file gives 0 without --strict, so the 1 here comes from warnings alone.
    EXPECT_EQ(run({"catalogue", "check", "--strict", catalogue}), 1);

    const std::string graph = temp("alignment.dot");
    ASSERT_EQ(run({"graph", "--command", "print head alignment", "-o", graph}), 0);
    EXPECT_THAT(read(graph), StartsWith("digraph wizards {"));
    std::remove(catalogue.c_str());
    std::remove(graph.c_str());
}

TEST(ToolsCommandLine, ExitStatusSaysWhetherTheCheckFoundErrorsOrCouldNotRun) {
    const std::string shifted = temp("shifted.cat", "Cancel$a\n");
    EXPECT_EQ(run({"catalogue", "check", shifted}), 1);
    EXPECT_EQ(run({"catalogue", "check", testing::TempDir() + "no-such.cat"}), 2);
    // No command has the id or the name "9", so the graph command gives up before it draws
    // anything.
    EXPECT_EQ(run({"graph", "--command", "9"}), 2);
    std::remove(shifted.c_str());

    // Built by hand because run() passes the test plug-in's path, and this case needs one that
    // cannot be loaded.
    int exitCode = -1;
    CLI::App app{"test"};
    vorl::tools::addCommands(
        app, [] { return std::string("/no/such/plugin.so"); }, {}, &exitCode);
    // The file has to exist: runCheck reads it before it loads the plug-in, and a missing file
    // would give 2 as well.
    const std::string any = temp("any.cat", "x\n");
    // Already in reverse order: this is "catalogue check" and the file.
    app.parse(std::vector<std::string>{any, "check", "catalogue"});
    EXPECT_EQ(exitCode, 2);
    std::remove(any.c_str());
}

}  // namespace
