// Which subcommands a command line sets up: the one it names, found past the
// top level's options and their values; every one when it names none or a
// word no subcommand has, so that help and errors still list them all.
#include "apps/vorl/subcommand_scope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vorl::app::SubcommandScope;

constexpr std::string_view kValueOptions[] = {"--plugin", "--language", "--catalogue"};
const std::vector<std::string> kSubcommands = {"list", "run", "clean", "serve"};

// The subcommands the scope wants, asked in kSubcommands' order.
std::vector<std::string> built(std::vector<std::string> words, bool *missed = nullptr) {
    std::vector<char *> argv;
    for (std::string &word : words) argv.push_back(word.data());
    SubcommandScope scope(argv, kValueOptions);
    std::vector<std::string> wanted;
    for (const std::string &name : kSubcommands) {
        if (scope.wants(name)) wanted.push_back(name);
    }
    EXPECT_EQ(scope.names(), kSubcommands);
    if (missed != nullptr) *missed = scope.missedNamed();
    return wanted;
}

TEST(SubcommandScope, BuildsTheNamedSubcommandOnly) {
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> built;
    };
    const std::vector<std::string> every = kSubcommands;
    const Case cases[] = {
        {{"clean", "black", "-o", "x"}, {"clean"}},
        // An option's value is not the subcommand, in either spelling.
        {{"--catalogue", "run", "list"}, {"list"}},
        {{"--language=de", "serve", "--open"}, {"serve"}},
        {{"--plugin", "p.so", "--language", "ja", "run", "nozzle-check"}, {"run"}},
        // Words after the subcommand's are its own.
        {{"run", "list"}, {"run"}},
        // --version alone needs none.
        {{"--version"}, {}},
        {{"--language", "de", "--version"}, {}},
        // Help at the top, "--", an unknown option or no word at all: every one.
        {{"--help"}, every},
        {{"-h", "list"}, every},
        {{"--", "list"}, every},
        {{"--frobnicate", "list"}, every},
        {{"--plugin", "p.so"}, every},
        {{}, every},
    };
    for (const Case &test : cases) {
        std::string line;
        for (const std::string &word : test.words) line += word + " ";
        EXPECT_EQ(built(test.words), test.built) << line;
    }
}

TEST(SubcommandScope, AWordNoSubcommandHasIsMissed) {
    bool missed = false;
    EXPECT_TRUE(built({"frobnicate"}, &missed).empty());
    EXPECT_TRUE(missed);
    EXPECT_EQ(built({"clean"}, &missed), std::vector<std::string>{"clean"});
    EXPECT_FALSE(missed);
    EXPECT_EQ(built({"--help"}, &missed), kSubcommands);
    EXPECT_FALSE(missed);
}

}  // namespace
