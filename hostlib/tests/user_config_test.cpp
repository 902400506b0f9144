// The config file and the default printer: lines read or refused with their
// place, a rewrite that keeps the person's other lines and never leaves a
// half-written file, the order environment > file > none, and the check of
// a value before it is saved.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "hostlib/userfiles/user_config.h"
#include "tests/support/temp_dir.h"

namespace {

using vorl::host::Error;
using vorl::test::TempDir;

// Copies the bytes through stream buffer iterators, which skip no blanks or line feeds, so
// comparisons are exact. A file that cannot be opened reads as an empty string.
std::string readText(const std::string &path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// HOME and XDG_CONFIG_HOME in a temporary directory, VORL_PRINTER unset,
// for the test's lifetime.
class ConfigHome : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so home is a fresh directory and no config file
    // from an earlier test is found through HOME.
    void SetUp() override {
        ::setenv("HOME", home.path().c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("VORL_PRINTER");
    }
    void TearDown() override { ::unsetenv("VORL_PRINTER"); }
    TempDir home;
};

// An empty error marks text that must be read. In such a row a printer of nullopt means the text
// was accepted but sets no printer.
struct ParseCase {
    const char *title;
    std::string text;
    std::optional<std::string> printer;  // expected, when read
    std::string error;                   // expected message, when refused
};

// gtest finds this overload by argument type and shows the title when a case fails, instead of the
// raw bytes of the struct.
void PrintTo(const ParseCase &c, std::ostream *out) { *out << c.title; }

class ConfigParse : public ::testing::TestWithParam<ParseCase> {};

// The name "~/cfg" is the label that the expected messages start with, followed by the line
// number. Refusals are compared as whole messages, so a change of wording in the parser shows up
// here.
TEST_P(ConfigParse, ReadsOrLocatesTheFault) {
    const ParseCase &c = GetParam();
    Error error;
    const std::optional<vorl::host::UserConfig> config = vorl::host::parseUserConfig(c.text, "~/cfg", &error);
    if (c.error.empty()) {
        ASSERT_TRUE(config) << error.message;
        EXPECT_EQ(config->printer, c.printer);
    } else {
        EXPECT_FALSE(config);
        EXPECT_EQ(error.kind, vorl::host::ErrorKind::usage);
        EXPECT_EQ(error.message, c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ConfigParse,
    ::testing::Values(ParseCase{"Empty", "", std::nullopt, ""},
                      ParseCase{"CommentsBlanksAndTrim", "# mine\n\n   # indented\n  printer =  /dev/usb/lp0  \r\n",
                                "/dev/usb/lp0", ""},
                      ParseCase{"HashInsideAValueIsKept", "printer = /tmp/a#b\n", "/tmp/a#b", ""},
                      ParseCase{"NoLineFeedAtTheEnd", "printer=cups:office", "cups:office", ""},
                      ParseCase{"UnknownKey", "# x\nprinter = /a\ncolour = red\n", std::nullopt,
                                "~/cfg:3: unknown key \"colour\"; the keys are: printer"},
                      ParseCase{"NotKeyValue", "printer /dev/usb/lp0\n", std::nullopt,
                                "~/cfg:1: not a \"key = value\" line"},
                      ParseCase{"SetTwice", "printer = /a\n\nprinter = /b\n", std::nullopt,
                                "~/cfg:3: printer is set again (first on line 1)"},
                      ParseCase{"NoValue", "printer =   \n", std::nullopt, "~/cfg:1: printer has no value"},
                      ParseCase{"KeyShownAsText", "\x1b[2J = 1\n", std::nullopt,
                                "~/cfg:1: unknown key \"\\e[2J\"; the keys are: printer"},
                      // A value is checked by the rules of the kind of output it names.
                      ParseCase{"RelativePath", "# x\nprinter = job.prn\n", std::nullopt,
                                "~/cfg:2: job.prn is a relative path, which would depend on the directory vorl "
                                "starts in; write it absolute (/...)"},
                      ParseCase{"BadQueueName", "printer = cups:a#b\n", std::nullopt,
                                "~/cfg:1: \"a#b\" cannot be the name of a CUPS queue"},
                      ParseCase{"EmptyQueueName", "printer = cups:\n", std::nullopt,
                                "~/cfg:1: cups: needs the name of a queue (cups:NAME; vorl list-queues lists them)"},
                      ParseCase{"StandardOutputAsOnTheCommandLine", "printer = -\n", "-", ""}));

// Goes through three writes to one path: the first creates the directory and the file, the second
// replaces a value among other lines, the third removes the key.
TEST_F(ConfigHome, WriteKeepsOtherLinesAndRemovesTheKey) {
    const std::string path = vorl::host::configPath();
    EXPECT_EQ(path, home / ".config/vorl/config");
    Error error;
    ASSERT_TRUE(vorl::host::writeConfigValue(path, "printer", "/dev/usb/lp0", &error)) << error.message;
    struct stat info {};
    ASSERT_EQ(::stat((home / ".config/vorl").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_EQ(readText(path), "printer = /dev/usb/lp0\n");

    // Opening the existing file this way empties it but keeps its mode. The 0600 set next differs
    // from the 0644 of a newly made file, so the later mode check shows that a rewrite keeps the
    // mode it finds.
    std::ofstream(path) << "# my printer\nprinter = old\n# after\n";
    ::chmod(path.c_str(), 0600);
    ASSERT_TRUE(vorl::host::writeConfigValue(path, "printer", "cups:office", &error)) << error.message;
    EXPECT_EQ(readText(path), "# my printer\nprinter = cups:office\n# after\n");
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Passing nullopt takes the whole line out. A line left as "printer =" would be refused by the
    // parser for having no value.
    ASSERT_TRUE(vorl::host::writeConfigValue(path, "printer", std::nullopt, &error)) << error.message;
    EXPECT_EQ(readText(path), "# my printer\n# after\n");
}

TEST_F(ConfigHome, WriteLeavesAFileWithFaultsAsItWas) {
    const std::string path = vorl::host::configPath();
    Error error;
    // This first write also makes the .config/vorl directory, which the ofstream below needs
    // because it creates no directories.
    ASSERT_TRUE(vorl::host::writeConfigValue(path, "printer", "a", &error));
    std::ofstream(path) << "printer = a\ncolour = red\n";
    EXPECT_FALSE(vorl::host::writeConfigValue(path, "printer", "b", &error));
    EXPECT_EQ(error.message, "~/.config/vorl/config:2: unknown key \"colour\"; the keys are: printer");
    EXPECT_EQ(readText(path), "printer = a\ncolour = red\n");
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home / ".config/vorl"),
                            std::filesystem::directory_iterator()),
              1);
}

// The steps build on each other: the file written for the second step is still there when the
// environment variable is set, which shows that the variable wins.
TEST_F(ConfigHome, DefaultPrinterEnvironmentThenFileThenNone) {
    Error error;
    std::optional<vorl::host::DefaultPrinter> printer = vorl::host::defaultPrinter(&error);
    // Having no printer set is a successful answer with source none. An empty optional is kept for
    // a config file that cannot be read as valid, as in the last step.
    ASSERT_TRUE(printer) << error.message;
    EXPECT_EQ(printer->source, vorl::host::PrinterSource::none);
    EXPECT_EQ(vorl::host::describePrinterSource(*printer), "");

    ASSERT_TRUE(vorl::host::writeConfigValue(vorl::host::configPath(), "printer", "cups:office", &error));
    printer = vorl::host::defaultPrinter(&error);
    ASSERT_TRUE(printer) << error.message;
    EXPECT_EQ(printer->value, "cups:office");
    EXPECT_EQ(vorl::host::describePrinterSource(*printer), "~/.config/vorl/config");

    ::setenv("VORL_PRINTER", "/dev/usb/lp1", 1);
    printer = vorl::host::defaultPrinter(&error);
    ASSERT_TRUE(printer) << error.message;
    EXPECT_EQ(printer->value, "/dev/usb/lp1");
    EXPECT_EQ(vorl::host::describePrinterSource(*printer), "VORL_PRINTER");

    // XDG_CONFIG_HOME moves the file; a relative one is ignored, as the XDG rules say.
    ::unsetenv("VORL_PRINTER");
    ::setenv("XDG_CONFIG_HOME", (home / "xdg").c_str(), 1);
    // The xdg directory is never created here, so the path is worked out without needing to exist.
    EXPECT_EQ(vorl::host::configPath(), home / "xdg/vorl/config");
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(vorl::host::configPath(), home / ".config/vorl/config");
    ::unsetenv("XDG_CONFIG_HOME");

    // The directory exists from the earlier write, and VORL_PRINTER is unset again, so the lookup
    // reaches this file and its fault.
    std::ofstream(vorl::host::configPath()) << "printer = /a\nprinter = /b\n";
    EXPECT_FALSE(vorl::host::defaultPrinter(&error));
    EXPECT_EQ(error.message, "~/.config/vorl/config:2: printer is set again (first on line 1)");
}

// An empty expected can stand for "refused" because the empty value is itself refused and so is
// never a result to save. For refused rows, error holds only a part of the message.
struct ValueCase {
    const char *title;
    std::string value;
    std::string expected;  // the value saved, or "" when refused
    std::string error = "";
};

void PrintTo(const ValueCase &c, std::ostream *out) { *out << c.title; }

class PrinterValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(PrinterValue, ChecksBeforeSaving) {
    const ValueCase &c = GetParam();
    Error error;
    const std::optional<std::string> checked = vorl::host::checkPrinterValue(c.value, &error);
    if (c.expected.empty()) {
        // The streamed *checked is evaluated only if the expectation fails, which is just when the
        // optional holds a value.
        EXPECT_FALSE(checked) << *checked;
        EXPECT_EQ(error.kind, vorl::host::ErrorKind::usage);
        EXPECT_NE(error.message.find(c.error), std::string::npos) << error.message;
    } else {
        ASSERT_TRUE(checked) << error.message;
        EXPECT_EQ(*checked, c.expected);
    }
}

// The device rows depend on the machine: /dev/null and /dev/shm must exist and /dev/usb/lp99 must
// not. Blanks are refused at either end of a value but kept inside it, as in "/tmp/my job.prn".
INSTANTIATE_TEST_SUITE_P(
    Values, PrinterValue,
    ::testing::Values(ValueCase{"Empty", "", "", "cannot be empty"}, ValueCase{"Stdout", "-", "-"},
                      ValueCase{"Queue", "cups:office", "cups:office"},
                      ValueCase{"QueueWithSlash", "cups:a/b", "", "\"a/b\" cannot be the name of a CUPS queue"},
                      ValueCase{"QueueEmpty", "cups:", "", "needs the name of a queue"},
                      ValueCase{"CharacterDevice", "/dev/null", "/dev/null"},
                      ValueCase{"MissingDevice", "/dev/usb/lp99", "", "nothing is ever created under /dev"},
                      ValueCase{"DirectoryUnderDev", "/dev/shm", "", "/dev/shm is a directory"},
                      ValueCase{"FileElsewhere", "/tmp/job.prn", "/tmp/job.prn"},
                      ValueCase{"LineBreak", "/tmp/a\nb", "", "line break"},
                      ValueCase{"TrailingBlank", "/tmp/trail ", "", "blank at the start or end"},
                      ValueCase{"LeadingTab", "\t/tmp/job.prn", "", "blank at the start or end"},
                      ValueCase{"InnerBlank", "/tmp/my job.prn", "/tmp/my job.prn"}));

// What `vorl config printer VALUE` stores is what a run reads back: a value
// the file cannot give back as it is refused before it is stored.
TEST_F(ConfigHome, AStoredValueReadsBackAsItWas) {
    const std::string path = vorl::host::configPath();
    // Each pass writes over the value of the pass before in the same file. The last two values are
    // there to be refused: the parser trims blanks around a value, so "/tmp/trail " would come
    // back as "/tmp/trail".
    for (const std::string value : {"/tmp/my job.prn", "cups:office", "-", "/dev/null", "/tmp/trail ", " /tmp/lead"}) {
        Error error;
        const std::optional<std::string> checked = vorl::host::checkPrinterValue(value, &error);
        if (!checked) {
            EXPECT_NE(error.message.find("blank at the start or end"), std::string::npos) << value;
            continue;
        }
        ASSERT_TRUE(vorl::host::writeConfigValue(path, "printer", *checked, &error)) << error.message;
        const std::optional<vorl::host::DefaultPrinter> read = vorl::host::defaultPrinter(&error);
        ASSERT_TRUE(read) << error.message;
        EXPECT_EQ(read->value, *checked);
    }
}

// A config file with a value its kind refuses can still be rewritten.
TEST_F(ConfigHome, ARefusedValueCanBeReplaced) {
    const std::string path = vorl::host::configPath();
    Error error;
    // Makes the directory first, so that the file with the relative value can be put in place by
    // hand.
    ASSERT_TRUE(vorl::host::writeConfigValue(path, "printer", "/tmp/job.prn", &error)) << error.message;
    std::ofstream(path) << "printer = relative.prn\n";
    EXPECT_FALSE(vorl::host::defaultPrinter(&error));
    EXPECT_NE(error.message.find("config:1: relative.prn is a relative path"), std::string::npos) << error.message;
    // Succeeds on the same file that defaultPrinter has just refused, because the old value is
    // replaced without being judged. Otherwise a bad value could only be mended by editing the
    // file.
    ASSERT_TRUE(vorl::host::writeConfigValue(path, "printer", "/tmp/job.prn", &error)) << error.message;
    EXPECT_EQ(readText(path), "printer = /tmp/job.prn\n");
}

// A relative value is resolved against the current directory, which belongs to the whole process,
// so the test moves into its own directory just for the call.
TEST(PrinterValueRelative, MadeAbsolute) {
    TempDir dir;
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    Error error;
    const std::optional<std::string> checked = vorl::host::checkPrinterValue("out/job.prn", &error);
    // Goes back before the result is checked, since a failing ASSERT leaves the test at once and
    // later tests would run in the wrong directory.
    ASSERT_EQ(::chdir(old), 0);
    ASSERT_TRUE(checked) << error.message;
    // getcwd gives a path with symbolic links resolved, so the temporary path is made canonical
    // before comparing. The out directory is never created, so the value is accepted without it.
    EXPECT_EQ(*checked, std::filesystem::canonical(dir.path()).string() + "/out/job.prn");
}

}  // namespace
