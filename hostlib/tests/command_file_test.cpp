// The command-file reader: what runs, what is refused and where the
// messages point.
#include "hostlib/run/command_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vorl::test {
namespace {

using host::CommandFile;
using host::Error;
using host::parseCommandFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

TEST(CommandFile, ReadsCommandsInOrderAndSkipsComments) {
    const CommandFile file = parseCommandFile(
        "#CUPS-COMMAND\r\n"
        "# a comment\n"
        "\n"
        "  Clean\tall  \r\n"
        "   # indented comment\n"
        "SetAlignment 1 4,4 4 , 5 6\n"
        "printselftestpage",  // no final line end
        "job.cmd", nullptr);
    ASSERT_TRUE(file.isCommandFile);
    ASSERT_EQ(file.commands.size(), 3u);
    EXPECT_EQ(file.commands[0].line, 4);
    EXPECT_EQ(file.commands[0].name, "Clean");
    EXPECT_THAT(file.commands[0].args, ElementsAre("all"));
    EXPECT_EQ(file.commands[1].line, 6);
    // Only blanks split arguments. "4,4" stays one word, and the comma that stands between blanks
    // becomes an argument of its own.
    EXPECT_THAT(file.commands[1].args, ElementsAre("1", "4,4", "4", ",", "5", "6"));
    EXPECT_EQ(file.commands[2].line, 7);
    EXPECT_EQ(file.commands[2].name, "printselftestpage");
    EXPECT_THAT(file.commands[2].args, IsEmpty());
    for (const auto &command : file.commands) EXPECT_EQ(command.error, "");
}

TEST(CommandFile, RefusesWhatIsNoCommandFile) {
    // The case with an embedded NUL gives its length, 25, because the string constructor would
    // otherwise end at the NUL and test a plain marker line. The last case has a first line of 13
    // + 1100 = 1113 bytes.
    const std::string cases[] = {
        "",
        "Clean all\n",
        "#CUPS-COMMANDS\nClean all\n",
        "#cups-command\nClean all\n",
        std::string("#CUPS-COMMAND\0\nClean all\n", 25),
        "\n#CUPS-COMMAND\nClean all\n",
        "%!PS-Adobe-3.0\n",
        "#CUPS-COMMAND" + std::string(1100, ' ') + "\nClean all\n",
    };
    for (const std::string &text : cases) {
        Error error;
        const CommandFile file = parseCommandFile(text, "in", &error);
        EXPECT_FALSE(file.isCommandFile) << text;
        EXPECT_THAT(file.commands, IsEmpty()) << text;
        EXPECT_EQ(error.kind, host::ErrorKind::input);
        EXPECT_EQ(error.message, "in:1: not a command file: the first line must be #CUPS-COMMAND");
    }
}

// A refused line is an entry of its own with its line number; the lines
// around it still run.
TEST(CommandFile, RefusesBadLinesOneByOne) {
    struct Case {
        std::string line;
        std::string message;
    };
    // Columns are counted in bytes from 1: "Clean " fills columns 1 to 6, so a byte right after it
    // is at column 7. For a malformed UTF-8 sequence the report names its first byte. The overlong
    // line has 6 + 1019 = 1025 bytes, one more than allowed.
    const Case cases[] = {
        {"Clean " + std::string(1019, 'a'), "f:3: line longer than 1024 bytes; not run"},
        {"Clean all\x01", "f:3: byte 0x01 at column 10 is not text; not run"},
        {std::string("Clean \0all", 10), "f:3: byte 0x00 at column 7 is not text; not run"},
        {"Clean \x7f", "f:3: byte 0x7F at column 7 is not text; not run"},
        {"Clean \x1b[2J", "f:3: byte 0x1B at column 7 is not text; not run"},
        {"Clean \xff", "f:3: byte 0xFF at column 7 is not text; not run"},
        {"Clean \xc3", "f:3: byte 0xC3 at column 7 is not text; not run"},          // cut sequence
        {"Clean \xc0\xaf", "f:3: byte 0xC0 at column 7 is not text; not run"},      // overlong '/'
        {"Clean \xe0\x80\xaf", "f:3: byte 0xE0 at column 7 is not text; not run"},  // overlong '/'
        {"Clean \xed\xa0\x80", "f:3: byte 0xED at column 7 is not text; not run"},  // surrogate
        {"# \x01 even in a comment", "f:3: byte 0x01 at column 3 is not text; not run"},
    };
    for (const Case &c : cases) {
        const CommandFile file =
            parseCommandFile("#CUPS-COMMAND\nClean black\n" + c.line + "\nClean color\n", "f", nullptr);
        ASSERT_TRUE(file.isCommandFile);
        // Checked with ASSERT, since the lines below index three entries.
        ASSERT_EQ(file.commands.size(), 3u) << c.message;
        EXPECT_EQ(file.commands[0].name, "Clean");
        EXPECT_EQ(file.commands[1].error, c.message);
        EXPECT_EQ(file.commands[1].line, 3);
        EXPECT_EQ(file.commands[1].name, "");
        EXPECT_THAT(file.commands[2].args, ElementsAre("color"));
    }
}

TEST(CommandFile, AcceptsTextAtTheLimits) {
    // The line end does not count towards the limit: 1024 bytes pass although CRLF follows. The
    // second line holds UTF-8 sequences of two, three and four bytes.
    const std::string longest = "Clean " + std::string(1018, 'b');  // 1024 bytes
    const CommandFile file = parseCommandFile(
        "#CUPS-COMMAND\n" + longest + "\r\nClean gr\xc3\xbcn \xe2\x82\xac \xf0\x9f\x96\xa8\n", "f", nullptr);
    ASSERT_EQ(file.commands.size(), 2u);
    EXPECT_EQ(file.commands[0].error, "");
    EXPECT_EQ(file.commands[0].args.at(0).size(), 1018u);
    EXPECT_EQ(file.commands[1].error, "");
    EXPECT_THAT(file.commands[1].args, ElementsAre("gr\xc3\xbcn", "\xe2\x82\xac", "\xf0\x9f\x96\xa8"));
}

TEST(CommandFile, StopsAfterTheCommandLimit) {
    std::string text = "#CUPS-COMMAND\n";
    for (size_t i = 0; i < host::kCommandFileCommandLimit + 10; ++i) text += "# note\nClean all\n";
    const CommandFile file = parseCommandFile(text, "f", nullptr);
    // The comments between the commands do not use up the limit. Of 74 commands 64 are kept, and
    // one more entry carries the error for all the rest.
    ASSERT_EQ(file.commands.size(), host::kCommandFileCommandLimit + 1);
    EXPECT_EQ(file.commands[host::kCommandFileCommandLimit - 1].error, "");
    EXPECT_EQ(file.commands.back().error, "f:" + std::to_string(2 * host::kCommandFileCommandLimit + 3) +
                                              ": more than 64 commands; this one and the rest are not run");
}

TEST(CommandFile, NamesCompareWithoutLetterCase) {
    EXPECT_TRUE(host::sameCommandName("printSELFtestpage", "PrintSelfTestPage"));
    EXPECT_TRUE(host::sameCommandName("CLEAN", "Clean"));
    EXPECT_FALSE(host::sameCommandName("Clean2", "Clean"));
    EXPECT_FALSE(host::sameCommandName("Clea", "Clean"));
    EXPECT_FALSE(host::sameCommandName("Cle\xc3\xa1n", "Clean"));
}

}  // namespace
}  // namespace vorl::test
