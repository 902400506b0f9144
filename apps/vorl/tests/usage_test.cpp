// Bad options, unknown commands and answers that do not fit the pages: a
// clear message naming what is accepted, exit status 2, and no byte sent
// (not even an empty capture or output file).
#include <gtest/gtest.h>

#include "apps/vorl/tests/run_vorl.h"

namespace {

using vorl::test::Result;
using vorl::test::TempDir;

// One command line that must be refused. The title also becomes the gtest case name through the
// generator at the end of the suite, so it must be unique and hold only letters, digits or
// underscores.
struct UsageCase {
    const char *title;
    std::vector<std::string> args;
    std::string message;  // must appear on stderr
    // The default lets a case stop after three initialisers. Only the case about SOURCE_DATE_EPOCH
    // needs a variable set.
    std::vector<std::pair<std::string, std::string>> env = {};
};

// Test names carry the title; gtest prints only that for a failing case.
void PrintTo(const UsageCase &c, std::ostream *out) { *out << c.title; }

class Usage : public ::testing::TestWithParam<UsageCase> {};

// The expectations do not abort, so a failing case shows a wrong status, a wrong message and a
// stray file in one run.
TEST_P(Usage, ExplainsAndSendsNothing) {
    const UsageCase &c = GetParam();
    TempDir dir;
    const Result result = vorl::test::runVorl({.args = c.args, .env = c.env, .cwd = dir.path()});
    EXPECT_EQ(result.exitCode, 2) << result.err;
    // The message is searched for as a substring, so a case may quote just the part that matters,
    // and text before or after it can change freely.
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // The program runs inside the fresh directory, so a relative path such as out.prn in the first
    // case would land here. Even an empty file would make the listing differ from the empty
    // vector.
    EXPECT_EQ(vorl::test::listDir(dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Errors, Usage,
    ::testing::Values(
        UsageCase{"UnknownButton",
                  {"run", "nozzle-check", "-o", "out.prn", "-a", "Prnt"},
                  "answer 1 (\"Prnt\") for page 1 of \"Nozzle Check\": no button \"Prnt\"; the buttons are 1 "
                  "\"Cancel\", 2 \"Print\""},
        UsageCase{"ButtonNumberOutOfRange", {"run", "nozzle-check", "-a", "3"}, "no button \"3\"; the buttons are"},
        UsageCase{"UnknownLabelOnALaterPage",
                  {"run", "nozzle-check", "-a", "Print", "-a", "Done"},
                  "for page 2 of \"Nozzle Check\": no button \"Done\"; the buttons are 1 \"Clean\", 2 \"Finish\""},
        UsageCase{"UnknownRadioButton",
                  {"run", "head-cleaning", "-a", "radio=Purple;Start"},
                  "no radio button \"Purple\"; the radio buttons are 1 \"All Colors\", 2 \"All except Black\", 3 "
                  "\"Black Only\""},
        UsageCase{
            "RadioOnAPageWithout", {"run", "nozzle-check", "-a", "radio=1;Print"}, "this page has no radio buttons"},
        UsageCase{"PickerValueOutOfRange",
                  {"run", "head-alignment", "-a", "2", "-a", "3", "-a", "#1=8;Next >"},
                  "picker \"#1\" takes a number from 1 to 7, not \"8\""},
        UsageCase{"UnknownPicker",
                  {"run", "head-alignment", "-a", "2", "-a", "3", "-a", "#9=1"},
                  "no picker \"#9\"; the pickers are"},
        UsageCase{"AnswersRunOut",
                  {"run", "nozzle-check", "-a", "Print"},
                  "no answer for page 2 of \"Nozzle Check\"; its buttons are 1 \"Clean\", 2 \"Finish\""},
        UsageCase{"AnswersLeftOver",
                  {"run", "nozzle-check", "-a", "Print", "-a", "Finish", "-a", "Finish"},
                  "1 answer left over after the wizard ended, from \"Finish\" on"},
        // Each page starts at its defaults (the nozzle check's first page
        // at Cancel), so only answers go round: a check and a cleaning,
        // each handing over to the other, past the driver's page limit.
        UsageCase{"AnswersThatLoop",
                  [] {
                      std::vector<std::string> args{"run", "nozzle-check"};
                      for (int round = 0; round < 130; ++round) {
                          for (const char *answer : {"Print", "Clean", "Start", "Print Nozzle Check Pattern"}) {
                              args.insert(args.end(), {"-a", answer});
                          }
                      }
                      return args;
                  }(),
                  "the choices go round in a loop"},
        UsageCase{"UnknownCommand",
                  {"run", "nozzle-chek"},
                  "no command \"nozzle-chek\"; the commands are 1 nozzle-check (\"Nozzle Check\"), 2 head-cleaning"},
        UsageCase{"MissingCommand",
                  {"run", "-a", "Print"},
                  "vorl run: a command is required; the commands are nozzle-check, head-cleaning, head-alignment"},
        UsageCase{"UnknownOption", {"run", "nozzle-check", "--colour"}, "--colour"},
        UsageCase{"BadLanguage",
                  {"--language", "12", "list"},
                  "--language 12: not a language; use one of 0 en English, 1 de German"},
        UsageCase{"UnreadableResource",
                  {"--sheet-black", "/no/such.prn", "run", "alignment", "--defaults"},
                  "--sheet-black /no/such.prn: cannot read the file"},
        // The value of a top-level option is not the subcommand: "run" is the
        // catalogue's name here, and list the subcommand that reports it.
        UsageCase{"ValueThatNamesASubcommand", {"--catalogue", "run", "list"}, "--catalogue run: cannot read the file"},
        UsageCase{"UnreadableScript",
                  {"run", "nozzle-check", "--script", "none.txt"},
                  "--script none.txt: cannot read the file"},
        // The parser's errors in the run's language, pointing at the help
        // of the subcommand they belong to.
        UsageCase{"CountThatIsNoNumber",
                  {"history", "-n", "abc"},
                  "vorl history: -n cannot take \"abc\"\nRun \"vorl history --help\" for the options.\n"},
        UsageCase{"ArgumentLeftOver",
                  {"clean", "all", "black"},
                  "vorl: unexpected argument \"black\"\nRun \"vorl clean --help\" for the options.\n"},
        UsageCase{"OptionWithoutItsValue",
                  {"nozzle-check", "-o"},
                  "vorl nozzle-check: --output needs a value\nRun \"vorl nozzle-check --help\""},
        UsageCase{"ValueNotAmongTheChoices",
                  {"run", "nozzle-check", "--images", "sometimes"},
                  "vorl run: --images takes one of auto always never, not \"sometimes\""},
        UsageCase{
            "RequiredArgumentInGerman",
            {"--language", "de", "alignment-sheet"},
            "vorl alignment-sheet: Durchgang ist erforderlich\n\xE2\x80\x9Evorl alignment-sheet --help\xE2\x80\x9C"},
        // --capture is the virtual printer's file: with another output it is refused.
        UsageCase{"CaptureBesideAFile",
                  {"run", "nozzle-check", "-o", "job.prn", "--capture", "c.prn", "--defaults"},
                  "vorl: --capture names the virtual printer's file, but the output is the file job.prn; give one "
                  "of the two"},
        UsageCase{"CaptureBesideTheDiscardDevice",
                  {"clean", "--capture", "c.prn", "-o", "/dev/null"},
                  "but the output is /dev/null, which discards what it receives; give one of the two"},
        UsageCase{"BadSourceDateEpoch",
                  {"run", "nozzle-check", "--defaults"},
                  "SOURCE_DATE_EPOCH is not a count of seconds",
                  {{"SOURCE_DATE_EPOCH", "yesterday"}}}),
    [](const ::testing::TestParamInfo<UsageCase> &info) { return std::string(info.param.title); });

// A plug-in that cannot be loaded has its own exit status, 5, so a script can tell it from the
// status 2 of a bad command line.
TEST(Plugin, MissingPluginIsReported) {
    TempDir dir;
    const Result result = vorl::test::runVorl({.args = {"--plugin", "/no/libvorl.so", "list"}, .cwd = dir.path()});
    EXPECT_EQ(result.exitCode, 5);
    EXPECT_NE(result.err.find("cannot load the plug-in /no/libvorl.so"), std::string::npos) << result.err;
}

TEST(List, FollowsTheLanguageOptionAndTheLocale) {
    TempDir dir;
    const Result english = vorl::test::runVorl({.args = {"list"}, .cwd = dir.path()});
    // This one stops the test: without a working listing the comparisons below would only add
    // noise.
    ASSERT_EQ(english.exitCode, 0) << english.err;
    // The whole output is compared, which pins the numbering, the column padding and the final
    // line feed. A new command or a longer slug has to be entered here too.
    EXPECT_EQ(
        english.out,
        "1  nozzle-check    Nozzle Check\n2  head-cleaning   Head Cleaning\n3  head-alignment  Print Head Alignment\n");
    const Result german = vorl::test::runVorl({.args = {"--language", "de", "list"}, .cwd = dir.path()});
    // The bytes C3 BC are "ü" in UTF-8. A hex escape swallows every hex digit after it, and here
    // the letter "s" ends it. A text that goes on with a letter from a to f would need its literal
    // split.
    EXPECT_NE(german.out.find("1  nozzle-check    D\xC3\xBCsentest\n"), std::string::npos) << german.out;
    // LC_ALL wins over LANG; the program's own slugs stay in English.
    const Result french = vorl::test::runVorl(
        {.args = {"list"}, .env = {{"LC_ALL", "fr_FR.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, .cwd = dir.path()});
    EXPECT_NE(french.out.find("2  head-cleaning   Nettoyage de la t\xC3\xAAte\n"), std::string::npos) << french.out;
}

}  // namespace
