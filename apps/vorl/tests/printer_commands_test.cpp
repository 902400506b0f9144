// vorl devices, config and history as a person or a script runs them: a
// stand-in kernel tree (VORL_SYSFS_ROOT, VORL_DEV_ROOT), a home in a
// temporary directory and a CUPS scheduler that does not answer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "apps/vorl/tests/run_vorl.h"
#include "tests/support/expected_jobs.h"

namespace {

namespace fs = std::filesystem;
using vorl::test::Result;
using vorl::test::TempDir;

using Env = std::vector<std::pair<std::string, std::string>>;

// HOME in dir, the XDG directories and VORL_PRINTER unset, no scheduler.
Env homeIn(const TempDir &dir, Env more = {}) {
    Env env = {{"HOME", dir / "home"},        {"XDG_CONFIG_HOME", ""},        {"XDG_STATE_HOME", ""},
               {"VORL_PRINTER", ""},          {"CUPS_SERVER", "127.0.0.1:1"}, {"VORL_SYSFS_ROOT", dir / "sys"},
               {"VORL_DEV_ROOT", dir / "dev"}};
    // Appended after the defaults, not merged, so a name passed in more appears twice. The tests
    // that pass VORL_PRINTER or XDG_STATE_HOME count on the later pair being the one the program
    // sees.
    env.insert(env.end(), more.begin(), more.end());
    return env;
}

// Builds only the sysfs half of a printer: the directory and its ID text. The device node under
// dev is up to the test. The temporary stream closes at the end of its statement, so the ID is on
// disk before the program starts.
void usbPrinter(const TempDir &dir, const std::string &name, const std::string &id) {
    fs::create_directories(dir / ("sys/class/usbmisc/" + name + "/device"));
    std::ofstream(dir / ("sys/class/usbmisc/" + name + "/device/ieee1284_id")) << id;
}

TEST(Devices, ListsTheTreesPrintersAndNotesTheMissingScheduler) {
    TempDir dir;
    usbPrinter(dir, "lp0", "MFG:Maker;MDL:Model 8;CMD:ESCPL2,BDC;");
    fs::create_directories(dir / "sys/class/printer/lp1");
    fs::create_directories(dir / "dev/usb");
    fs::create_symlink("/dev/null", dir / "dev/usb/lp0");
    const Result result = vorl::test::runVorl({.args = {"devices"}, .env = homeIn(dir), .cwd = dir.path()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Without CUPS in the build the note says that instead.
    const std::string note =
        VORL_HAVE_CUPS ? "no CUPS scheduler answers at 127.0.0.1:1" : "this vorl was built without CUPS";
    EXPECT_EQ(result.out,
              dir / "dev/usb/lp0" +
                  "  USB printer Maker Model 8; commands ESCPL2,BDC; you may write to it\n"
                  "    status: " +
                  (dir / "dev/usb/lp0") + ", which discards what it receives does not report a status\n" +
                  dir / "dev/lp1" +
                  "  parallel-port printer unknown model; no device node\n"
                  "Note: no CUPS queues listed: " +
                  note + "\n" +
                  // Without CUPS the build has no network module either.
                  (VORL_HAVE_CUPS ? "Note: no printers on the network listed: no Avahi daemon runs on this machine\n"
                                  : result.out.substr(result.out.find("Note: network printers cannot be reached: "))));

    const Result json = vorl::test::runVorl({.args = {"devices", "--json"}, .env = homeIn(dir), .cwd = dir.path()});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_NE(json.out.find("{\"output\": \"" + dir / "dev/usb/lp0" +
                            "\", \"kind\": \"usb\", \"name\": \"lp0\", \"node\": "
                            "\"writable\", \"manufacturer\": \"Maker\", \"model\": \"Model 8\""),
              std::string::npos)
        << json.out;
    // What the listing names as writable, the config takes as the printer.
    const Result chosen = vorl::test::runVorl(
        {.args = {"config", "printer", dir / "dev/usb/lp0"}, .env = homeIn(dir), .cwd = dir.path()});
    EXPECT_EQ(chosen.exitCode, 0) << chosen.err;
    EXPECT_NE(json.out.find(VORL_HAVE_CUPS ? "\"cups\": \"unavailable\"" : "\"cups\": \"not built\""),
              std::string::npos)
        << json.out;
}

TEST(Devices, HostileIdNeitherReachesTheTerminalNorFloodsIt) {
    TempDir dir;
    // The model alone is 65,536 escape bytes; the maker adds a clear-screen sequence and a lone
    // 0x9b, the one-byte form of ESC [. In these literals a \x escape takes in every hex digit
    // after it, so the characters that follow, [ and ;, must not be hex digits.
    usbPrinter(dir, "lp0", "MDL:" + std::string(64 * 1024, '\x1b') + ";MFG:\x1b[2J\x9b;");
    const Result result = vorl::test::runVorl({.args = {"devices"}, .env = homeIn(dir), .cwd = dir.path()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
    // The limit covers the complete output, note included. Even one printed character for each
    // byte of the model would give 65,536 and fail, so replacing the escapes is not enough: the
    // text has to be cut as well.
    EXPECT_LT(result.out.size(), 2048u);
}

// What a printer says of itself is shown as text on the terminal (the
// bidirectional controls too) and kept as it is in JSON, which escapes it.
TEST(Devices, TheTextShowsEscapesAndJsonHoldsTheValue) {
    TempDir dir;
    usbPrinter(dir, "lp0", "MFG:Evil\x1b]0;MDL:\xe2\x80\xaeModel;");
    const Result text = vorl::test::runVorl({.args = {"devices"}, .env = homeIn(dir), .cwd = dir.path()});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out.substr(0, text.out.find('\n')),
              dir / "dev/usb/lp0" + "  USB printer Evil\\e]0 \\u202eModel; no device node");
    const Result json = vorl::test::runVorl({.args = {"devices", "--json"}, .env = homeIn(dir), .cwd = dir.path()});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_NE(json.out.find("\"manufacturer\": \"Evil\\u001b]0\", \"model\": \"\xe2\x80\xaeModel\""), std::string::npos)
        << json.out;
}

TEST(Config, SetShowUnsetAndTheEnvironmentFirst) {
    TempDir dir;
    // Every call shares the one home in dir, so what one step saves is what the next one reads.
    // The steps below depend on their order.
    auto vorl = [&](std::vector<std::string> args, Env more = {}) {
        return vorl::test::runVorl({.args = std::move(args), .env = homeIn(dir, std::move(more)), .cwd = dir.path()});
    };
    Result result = vorl({"config"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "No default printer: neither VORL_PRINTER nor ~/.config/vorl/config names one.\n");

    result = vorl({"config", "printer", "job.prn"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Only the directory goes through canonical, which resolves links in the temporary path and
    // throws for a path that does not exist. The file job.prn is never created here, so its name
    // is added afterwards.
    const std::string absolute = fs::canonical(dir.path()).string() + "/job.prn";
    EXPECT_EQ(result.out, "The default printer is now " + absolute + " (saved in ~/.config/vorl/config).\n");
    EXPECT_EQ(vorl::test::readFile(dir / "home/.config/vorl/config"), "printer = " + absolute + "\n");
    EXPECT_FALSE(vorl::test::exists(dir / "job.prn"));

    result = vorl({"config"});
    EXPECT_EQ(result.out, "printer = " + absolute + "\n(the default from ~/.config/vorl/config)\n");
    // The file still names job.prn from the step before, so this output shows that the variable
    // wins over a saved value, not merely that it is read.
    result = vorl({"config"}, {{"VORL_PRINTER", "cups:office"}});
    EXPECT_EQ(result.out, "printer = cups:office\n(the default from VORL_PRINTER)\n");

    result = vorl({"config", "--unset", "printer"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(vorl::test::readFile(dir / "home/.config/vorl/config"), "");
}

TEST(Config, RefusesAndChangesNothing) {
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    for (const Case &c : std::vector<Case>{
             {{"config", "printer", ""}, "vorl: the printer cannot be empty; use --unset printer to remove it\n"},
             {{"config", "printer", "/dev/usb/lp99"},
              "vorl: no printer at /dev/usb/lp99, and nothing is ever created under /dev: check that the printer is "
              "plugged in and switched on, what `ls /dev/usb` shows, and that the kernel's usblp driver is loaded "
              "(`lsmod | grep usblp`); for a printer set up in CUPS, use --queue NAME\n"},
             {{"config", "printer", "cups:a b"}, "vorl: \"a b\" cannot be the name of a CUPS queue\n"},
             {{"config", "colour", "red"}, "vorl: unknown key \"colour\"; the keys are: printer\n"},
         }) {
        const Result result = vorl::test::runVorl({.args = c.args, .env = homeIn(dir), .cwd = dir.path()});
        EXPECT_EQ(result.exitCode, 2) << c.args[2];
        EXPECT_EQ(result.err, c.message);
        EXPECT_FALSE(vorl::test::exists(dir / "home/.config"));
    }
    fs::create_directories(dir / "home/.config/vorl");
    std::ofstream(dir / "home/.config/vorl/config") << "# mine\nprinter /dev/usb/lp0\n";
    const Result result = vorl::test::runVorl({.args = {"config"}, .env = homeIn(dir), .cwd = dir.path()});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "vorl: ~/.config/vorl/config:2: not a \"key = value\" line\n");

    // A config that cannot be read is a config error like the others, for
    // the config command and for a run that would take its printer.
    fs::remove(dir / "home/.config/vorl/config");
    fs::create_directories(dir / "home/.config/vorl/config");
    for (const std::vector<std::string> &args :
         std::vector<std::vector<std::string>>{{"config"}, {"config", "printer", "job.prn"}, {"nozzle-check"}}) {
        const Result unreadable = vorl::test::runVorl({.args = args, .env = homeIn(dir), .cwd = dir.path()});
        EXPECT_EQ(unreadable.exitCode, 2) << args[0] << ": " << unreadable.err;
        EXPECT_NE(unreadable.err.find("config: cannot read the file"), std::string::npos) << unreadable.err;
    }
}

TEST(History, ShowsNewestLastSkipsBadLines) {
    TempDir dir;
    fs::create_directories(dir / "state/vorl");
    std::ofstream(dir / "state/vorl/history")
        << "2008-03-15T14:05:09Z\tvorl\thead-cleaning\tblack only\t/dev/usb/lp0\t4096\tfinished\n"
        << "not a line\n"
        << "2008-03-15T14:15:09Z\tserve\tnozzle-check\tpattern good\t\x1b[2Jvirtual\t139\tcancelled\n"
        // A time past what the program can hold is a bad line too.
        << "9999-12-31T23:59:59Z\tvorl\tclean\t\t/dev/usb/lp0\t92\tfinished\n"
        << "2008-03-15T14:25:09Z\tvorl\tclean\t\xe2\x80\xae"
           "all colors\t/dev/usb/lp0\t92\tfinished\tdevice:/dev/usb/lp0\tBlack=81,\xe2\x80\xae"
           "Cyan=4\n";
    const Env env = homeIn(dir, {{"XDG_STATE_HOME", dir / "state"}});
    Result result = vorl::test::runVorl({.args = {"history"}, .env = env, .cwd = dir.path()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // In columns, escapes and the right-to-left override shown as text.
    EXPECT_EQ(result.out,
              "2008-03-15T14:05:09Z  vorl   head-cleaning  black only        /dev/usb/lp0  4096  finished\n"
              "2008-03-15T14:15:09Z  serve  nozzle-check   pattern good      \\e[2Jvirtual  139   cancelled\n"
              "2008-03-15T14:25:09Z  vorl   clean          \\u202eall colors  /dev/usb/lp0  92    finished\n");
    EXPECT_EQ(result.err,
              "vorl: 2 lines of " + dir / "state/vorl/history" + " could not be read and were skipped: lines 2, 4\n");

    // -n 0 shows none; -n takes no negative count.
    result = vorl::test::runVorl({.args = {"history", "-n", "0"}, .env = env, .cwd = dir.path()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "");
    result = vorl::test::runVorl({.args = {"history", "-n", "-1"}, .env = env, .cwd = dir.path()});
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_EQ(result.err, "vorl: -n takes a number of 0 or more\n");

    result = vorl::test::runVorl({.args = {"history", "-n", "2", "--json"}, .env = env, .cwd = dir.path()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out,
              "{\"entries\": [{\"time\": \"2008-03-15T14:15:09Z\", \"host\": \"serve\", \"command\": "
              "\"nozzle-check\", \"choices\": \"pattern good\", \"output\": \"\\u001b[2Jvirtual\", \"bytes\": 139, "
              "\"end\": \"cancelled\"}, {\"time\": \"2008-03-15T14:25:09Z\", \"host\": \"vorl\", \"command\": "
              "\"clean\", \"choices\": \"\xe2\x80\xae"
              "all colors\", \"output\": \"/dev/usb/lp0\", \"bytes\": 92, "
              "\"end\": \"finished\", \"levels\": [{\"name\": \"Black\", \"level\": 81}, {\"name\": \"\xe2\x80\xae"
              "Cyan\", \"level\": 4}]}], \"skipped\": 2, \"skipped_lines\": [2, 4]}\n");

    result = vorl::test::runVorl({.args = {"history"}, .env = homeIn(dir), .cwd = dir.path()});
    EXPECT_EQ(result.out, "No maintenance recorded yet in ~/.local/state/vorl/history.\n");
}

}  // namespace

namespace {

// getline drops the line ends and yields no extra empty string after a final newline, so the size
// of the result is the number of lines in the history.
std::vector<std::string> historyLines(const TempDir &dir) {
    std::vector<std::string> lines;
    std::istringstream in(vorl::test::readFile(dir / "home/.local/state/vorl/history"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

// Every job sent to a real output is a line of the history, from the
// one-shots and the wizards alike, naming the printer; the virtual printer
// is none. The third cleaning of a printer in a row without a nozzle check
// is warned about in a script before it is sent, whichever host sent the
// others, and after a cleaning the next step is named. A file is no
// printer: its cleanings are kept but not counted.
TEST(History, KeptForEveryJobAndReadForTheCareAdvice) {
    TempDir dir;
    const Env env = homeIn(dir);
    // The printer: a FIFO whose reader is this test.
    const std::string printer = dir / "printer";
    ASSERT_EQ(::mkfifo(printer.c_str(), 0600), 0);
    const int reader = ::open(printer.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const Result rehearsal = vorl::test::runVorl({.args = {"clean", "--virtual"}, .env = env, .cwd = dir.path()});
    ASSERT_EQ(rehearsal.exitCode, 0) << rehearsal.err;
    EXPECT_FALSE(vorl::test::exists(dir / "home/.local/state/vorl/history"));

    const Result first =
        vorl::test::runVorl({.args = {"clean", "black", "-o", printer}, .env = env, .cwd = dir.path()});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_TRUE(first.out.find("nozzle check") != std::string::npos) << first.out;  // the next step
    // A cleaning from the web wizard a moment ago counts the same.
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::ofstream(dir / "home/.local/state/vorl/history", std::ios::app)
        << stamp << "\tserve\thead-cleaning\tall colors\t" << printer << "\t92\tfinished\tfifo:" << printer << "\n";
    const Result toFile = vorl::test::runVorl({.args = {"clean", "-o", "job.prn"}, .env = env, .cwd = dir.path()});
    ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
    EXPECT_EQ(toFile.err.find("warning"), std::string::npos) << toFile.err;
    EXPECT_EQ(toFile.out.find("nozzle check"), std::string::npos) << toFile.out;
    const Result third = vorl::test::runVorl({.args = {"clean", "-o", printer}, .env = env, .cwd = dir.path()});
    ASSERT_EQ(third.exitCode, 0) << third.err;
    EXPECT_TRUE(third.err.find("vorl: warning: The print heads were cleaned 2 times within a day") != std::string::npos)
        << third.err;
    const std::vector<std::string> lines = historyLines(dir);
    ::close(reader);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[0].find("\tvorl\tclean\tblack only\t") != std::string::npos) << lines[0];
    EXPECT_TRUE(lines[0].find(printer + "\t92\tfinished\tfifo:" + printer) != std::string::npos) << lines[0];
    EXPECT_TRUE(lines[2].find("job.prn\t92\tfinished\t") != std::string::npos) << lines[2];

    const Result wizard =
        vorl::test::runVorl({.args = {"run", "nozzle-check", "-o", "check.prn", "-a", "Print", "-a", "Finish"},
                             .env = env,
                             .cwd = dir.path()});
    ASSERT_EQ(wizard.exitCode, 0) << wizard.err;
    const std::vector<std::string> after = historyLines(dir);
    ASSERT_EQ(after.size(), 5u);
    EXPECT_TRUE(after[4].find("\tvorl\tnozzle-check\tpattern good\t") != std::string::npos) << after[3];

    const Result shown = vorl::test::runVorl({.args = {"history", "-n", "1"}, .env = env, .cwd = dir.path()});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_TRUE(shown.out.find("nozzle-check") != std::string::npos) << shown.out;
}

// The history's line cannot be written (its directory is a file): the job
// is done all the same, and a warning says so.
TEST(History, AnUnwritableHistoryIsAWarningNotAFailure) {
    TempDir dir;
    fs::create_directories(dir / "home/.local");
    // A plain file in the place of the state directory stops vorl/history from being created below
    // it, even for root, whom permission bits would not hold back.
    std::ofstream(dir / "home/.local/state") << "not a directory";
    const Result result =
        vorl::test::runVorl({.args = {"nozzle-check", "-o", "job.prn"}, .env = homeIn(dir), .cwd = dir.path()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(result.err.find("warning: the maintenance history was not written") != std::string::npos) << result.err;
    // The size shows that the job itself was written in full, which the exit status alone would
    // not prove.
    EXPECT_EQ(vorl::test::readBytes(dir / "job.prn").size(), 139u);
}

namespace {

// Standard output as the printer, wherever it is named: its bytes are
// exactly the job, and the pages and messages go to stderr (a config file
// or VORL_PRINTER naming "-" once put the pages into the printer stream).
TEST(StandardOutputAsPrinter, HoldsOnlyThePrinterBytesWhereverItIsNamed) {
    const auto job =
        vorl::test::expected::concat(vorl::test::expected::nozzleCheckJob(LocalTime{2008, 3, 15, 14, 5, 9, 0}));
    const struct {
        const char *source;
        std::vector<std::string> option;  // on the command line
        Env env;
        const char *config;  // the config file's text
    } sources[] = {
        {"-o -", {"-o", "-"}, {}, ""},
        {"VORL_PRINTER", {}, {{"VORL_PRINTER", "-"}}, ""},
        {"config file", {}, {}, "printer = -\n"},
    };
    const std::vector<std::string> hosts[] = {{"run", "nozzle-check", "-a", "Print", "-a", "Finish"}, {"nozzle-check"}};
    for (const auto &source : sources) {
        for (const std::vector<std::string> &host : hosts) {
            TempDir dir;
            fs::create_directories(dir / "home/.config/vorl");
            std::ofstream(dir / "home/.config/vorl/config") << source.config;
            std::vector<std::string> args = host;
            args.insert(args.end(), source.option.begin(), source.option.end());
            const Result result =
                vorl::test::runVorl({.args = args, .env = homeIn(dir, source.env), .cwd = dir.path()});
            const std::string what = std::string(source.source) + ", " + host.front();
            EXPECT_EQ(result.exitCode, 0) << what << "\n" << result.err;
            EXPECT_EQ(std::vector<uint8_t>(result.out.begin(), result.out.end()), job) << what;
            EXPECT_NE(result.err.find("stdout"), std::string::npos) << what << "\n" << result.err;
        }
    }
}

}  // namespace

namespace {

// vorl status on the virtual printer, whose levels the variable sets: a bar
// in each ink's colour on a terminal with colours, words alone without.
TEST(Status, BarsInTheInksColoursOnlyWhereTheTerminalHasColour) {
    TempDir dir;
    const Env levels = homeIn(dir, {{"VORL_VIRTUAL_LEVELS", "black=81,cyan=-3"}, {"TERM", "xterm-256color"}});
    const Result plain = vorl::test::runVorl({.args = {"status", "--virtual"}, .env = levels, .cwd = dir.path()});
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(plain.out,
              "Printer: the virtual printer\nState: idle\nSupplies:\n  Black 81%\n  Cyan some left\n"
              "  Magenta 60%\n  Yellow 50%\n");
    Env coloured = levels;
    coloured.emplace_back("COLORTERM", "truecolor");
    const Result bars =
        vorl::test::runVorl({.args = {"status", "--virtual"}, .env = coloured, .cwd = dir.path(), .onTerminal = true});
    EXPECT_EQ(bars.exitCode, 0) << bars.out;
    // Magenta at 60%: 12 of 20 cells in #ff00ff, then the colour reset.
    std::string magenta = "\x1b[38;2;255;0;255m";
    for (int i = 0; i < 12; ++i) magenta += "\u2588";
    EXPECT_NE(bars.out.find(magenta + "\x1b[0m\u2591"), std::string::npos) << bars.out;
    EXPECT_NE(bars.out.find("Cyan     some left"), std::string::npos) << bars.out;
    // A locale that is not installed still names the terminal's UTF-8: the
    // bars are drawn, as the words are converted for it.
    Env missing = coloured;
    missing.insert(missing.end(), {{"LC_ALL", ""}, {"LANGUAGE", ""}, {"LANG", "de_DE.UTF-8"}});
    const Result german =
        vorl::test::runVorl({.args = {"status", "--virtual"}, .env = missing, .cwd = dir.path(), .onTerminal = true});
    EXPECT_EQ(german.exitCode, 0) << german.out;
    EXPECT_NE(german.out.find(magenta + "\x1b[0m\u2591"), std::string::npos) << german.out;
    EXPECT_NE(german.out.find("Verbrauchsmaterial:"), std::string::npos) << german.out;
    for (const auto &[name, value] : {std::pair{"NO_COLOR", "1"}, std::pair{"TERM", "dumb"}}) {
        Env without = coloured;
        without.emplace_back(name, value);
        if (std::string(name) == "TERM") without.emplace_back("COLORTERM", "");
        const Result words = vorl::test::runVorl(
            {.args = {"status", "--virtual"}, .env = without, .cwd = dir.path(), .onTerminal = true});
        EXPECT_EQ(words.out.find('\x1b'), std::string::npos) << name << ": " << words.out;
        EXPECT_NE(words.out.find("Black 81%"), std::string::npos) << name << ": " << words.out;
    }
}

TEST(Status, JsonAndExitStatusesForEachKindOfOutput) {
    TempDir dir;
    const Env env = homeIn(dir, {{"VORL_VIRTUAL_LEVELS", "yellow=-1,magenta=150"}});
    const Result json = vorl::test::runVorl({.args = {"status", "--virtual", "--json"}, .env = env, .cwd = dir.path()});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    for (const char *part :
         {"\"source\": \"virtual\", \"state\": \"idle\", \"accepting\": true, \"reasons\": [], \"message\": \"\"",
          "{\"name\": \"Black\", \"color\": \"#000000\", \"level\": 80, \"meaning\": null, \"type\": \"ink-cartridge\"",
          "{\"name\": \"Yellow\", \"color\": \"#ffff00\", \"level\": null, \"meaning\": \"not-available\"",
          "\\\"magenta=150\\\" is not NAME=LEVEL"}) {
        EXPECT_NE(json.out.find(part), std::string::npos) << part << "\n" << json.out;
    }
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char *said;  // on stdout for 0, else on stderr
    };
    const std::vector<Case> cases = {
        {{"status", "-o", "job.prn"}, 0, "Note: the file job.prn has no status to read\n"},
        {{"status", "-o", "-"}, 0, "has no status to read"},
        {{"status", "-o", "/dev/usb/lp9"}, 4, "no printer at /dev/usb/lp9"},
        // Unreachable, also in a build without CUPS (no module to ask it with).
        {{"status", "--queue", "office"},
         4,
         VORL_HAVE_CUPS ? "no CUPS scheduler answers" : "CUPS queues cannot be used"},
        {{"status"}, 2, "no printer is chosen"},
        {{"status", "--virtual", "-o", "job.prn"}, 2, "name two outputs"},
    };
    for (const Case &c : cases) {
        const Result result = vorl::test::runVorl({.args = c.args, .env = homeIn(dir), .cwd = dir.path()});
        EXPECT_EQ(result.exitCode, c.exitCode) << c.args.back() << ": " << result.err;
        EXPECT_NE((c.exitCode == 0 ? result.out : result.err).find(c.said), std::string::npos)
            << c.args.back() << ": " << result.out << result.err;
        EXPECT_FALSE(fs::exists(dir / "job.prn"));
    }
}

}  // namespace
