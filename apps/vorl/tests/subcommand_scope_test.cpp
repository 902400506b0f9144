// Which subcommands a command line sets up: the one it names, found past the
// top level's options and their values; every one when it names none or a
// word no subcommand has, so that help and errors still list them all.
#include "apps/vorl/subcommand_scope.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using vorl::app::EarlyCommand;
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

// --version and list are answered before the command line is built only in
// the shapes the built one reads the same way; the rest goes to it.
TEST(EarlyCommand, OnlyVersionAndListInTheirPlainShapes) {
    using Values = std::vector<std::pair<std::string_view, std::string_view>>;
    struct Case {
        std::vector<std::string> words;
        std::optional<EarlyCommand::Kind> kind;  // nullopt: not answered early
        bool json = false;
        Values values{};
    };
    const auto version = EarlyCommand::Kind::version;
    const auto list = EarlyCommand::Kind::list;
    const Case cases[] = {
        {{"--version"}, version},
        {{"list"}, list},
        {{"list", "--json"}, list, true},
        {{"--plugin", "p.so", "--language=de", "--version"},
         version,
         false,
         {{"--plugin", "p.so"}, {"--language", "de"}}},
        // A value that is a subcommand's name is still the value.
        {{"--catalogue", "list", "list"}, list, false, {{"--catalogue", "list"}}},
        // Everything else is the built command line's to read and answer.
        {{}, std::nullopt},
        {{"--version", "list"}, std::nullopt},
        {{"list", "--version"}, std::nullopt},
        {{"--version", "--version"}, std::nullopt},
        {{"list", "extra"}, std::nullopt},
        {{"list", "--json", "--json"}, std::nullopt},
        {{"list", "--help"}, std::nullopt},
        {{"--help"}, std::nullopt},
        {{"--", "list"}, std::nullopt},
        {{"--frobnicate", "list"}, std::nullopt},
        {{"list", "--plugin", "p.so"}, std::nullopt},
        {{"--plugin"}, std::nullopt},
        {{"--plugin", "list"}, std::nullopt},
        {{"--plugin=", "list"}, std::nullopt},
        {{"--plugin", "-x", "list"}, std::nullopt},
        {{"--plugin=--version", "list"}, std::nullopt},
        {{"--plugin", "a.so", "--plugin", "b.so", "list"}, std::nullopt},
        {{"--version=1"}, std::nullopt},
        {{"run", "nozzle-check"}, std::nullopt},
    };
    for (Case test : cases) {
        std::string line;
        std::vector<char *> argv;
        for (std::string &word : test.words) {
            line += word + " ";
            argv.push_back(word.data());
        }
        const std::optional<EarlyCommand> early = vorl::app::earlyCommand(argv, kValueOptions);
        ASSERT_EQ(early.has_value(), test.kind.has_value()) << line;
        if (!early) continue;
        EXPECT_EQ(early->kind, *test.kind) << line;
        EXPECT_EQ(early->json, test.json) << line;
        EXPECT_EQ(early->values, test.values) << line;
    }
}

}  // namespace
