// vorl devices, config and history as a person or a script runs them: a
// stand-in kernel tree (VORL_SYSFS_ROOT, VORL_DEV_ROOT), a home in a
// temporary directory and a CUPS scheduler that does not answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "apps/vorl/tests/run_vorl.h"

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
    env.insert(env.end(), more.begin(), more.end());
    return env;
}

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
              "/dev/usb/lp0  USB printer Maker Model 8; commands ESCPL2,BDC; you may write to it\n"
              "/dev/lp1  parallel-port printer unknown model; no device node\n"
              "Note: no CUPS queues listed: " +
                  note + "\n");

    const Result json = vorl::test::runVorl({.args = {"devices", "--json"}, .env = homeIn(dir), .cwd = dir.path()});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_NE(json.out.find("{\"output\": \"/dev/usb/lp0\", \"kind\": \"usb\", \"name\": \"lp0\", \"node\": "
                            "\"writable\", \"manufacturer\": \"Maker\", \"model\": \"Model 8\""),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find(VORL_HAVE_CUPS ? "\"cups\": \"unavailable\"" : "\"cups\": \"not built\""),
              std::string::npos)
        << json.out;
}

TEST(Devices, HostileIdNeitherReachesTheTerminalNorFloodsIt) {
    TempDir dir;
    usbPrinter(dir, "lp0", "MDL:" + std::string(64 * 1024, '\x1b') + ";MFG:\x1b[2J\x9b;");
    const Result result = vorl::test::runVorl({.args = {"devices"}, .env = homeIn(dir), .cwd = dir.path()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
    EXPECT_LT(result.out.size(), 2048u);
}

TEST(Config, SetShowUnsetAndTheEnvironmentFirst) {
    TempDir dir;
    auto vorl = [&](std::vector<std::string> args, Env more = {}) {
        return vorl::test::runVorl({.args = std::move(args), .env = homeIn(dir, std::move(more)), .cwd = dir.path()});
    };
    Result result = vorl({"config"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "No default printer: neither VORL_PRINTER nor ~/.config/vorl/config names one.\n");

    result = vorl({"config", "printer", "job.prn"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string absolute = fs::canonical(dir.path()).string() + "/job.prn";
    EXPECT_EQ(result.out, "The default printer is now " + absolute + " (saved in ~/.config/vorl/config).\n");
    EXPECT_EQ(vorl::test::readFile(dir / "home/.config/vorl/config"), "printer = " + absolute + "\n");
    EXPECT_FALSE(vorl::test::exists(dir / "job.prn"));

    result = vorl({"config"});
    EXPECT_EQ(result.out, "printer = " + absolute + "\n(the default from ~/.config/vorl/config)\n");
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
              "vorl: /dev/usb/lp99: no such device (nothing is created under /dev)\n"},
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
}

TEST(History, ShowsNewestLastSkipsBadLines) {
    TempDir dir;
    fs::create_directories(dir / "state/vorl");
    std::ofstream(dir / "state/vorl/history")
        << "2008-03-15T14:05:09Z\tvorl\thead-cleaning\tblack only\t/dev/usb/lp0\t4096\tfinished\n"
        << "not a line\n"
        << "2008-03-15T14:15:09Z\tserve\tnozzle-check\tpattern good\t\x1b[2Jvirtual\t139\tcancelled\n";
    const Env env = homeIn(dir, {{"XDG_STATE_HOME", dir / "state"}});
    Result result = vorl::test::runVorl({.args = {"history"}, .env = env, .cwd = dir.path()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out,
              "2008-03-15T14:05:09Z  vorl  head-cleaning  black only  /dev/usb/lp0  4096  finished\n"
              "2008-03-15T14:15:09Z  serve  nozzle-check  pattern good  \\e[2Jvirtual  139  cancelled\n");
    EXPECT_EQ(result.err, "vorl: 1 line of " + dir / "state/vorl/history" + " could not be read and was skipped\n");

    result = vorl::test::runVorl({.args = {"history", "-n", "1", "--json"}, .env = env, .cwd = dir.path()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out,
              "{\"entries\": [{\"time\": \"2008-03-15T14:15:09Z\", \"host\": \"serve\", \"command\": "
              "\"nozzle-check\", \"choices\": \"pattern good\", \"output\": \"\\u001b[2Jvirtual\", \"bytes\": 139, "
              "\"end\": \"cancelled\"}], \"skipped\": 1}\n");

    result = vorl::test::runVorl({.args = {"history"}, .env = homeIn(dir), .cwd = dir.path()});
    EXPECT_EQ(result.out, "No maintenance recorded yet in ~/.local/state/vorl/history.\n");
}

}  // namespace
