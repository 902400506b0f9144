// A printer on the network (socket://127.0.0.1:PORT, a test printer of this
// test's own): every wizard and one-shot sends it exactly what a file
// gets, named by -o, VORL_PRINTER or the config; a printer that does not
// answer is said before any page; one that breaks the link is a failed
// job; one that never reads is stopped by the second stop request.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "apps/vorl/tests/run_vorl.h"
#include "tests/support/network_printer.h"

namespace {

using vorl::test::Invocation;
using vorl::test::NetworkPrinter;
using vorl::test::Result;
using vorl::test::TempDir;
using Fault = NetworkPrinter::Fault;
using Env = std::vector<std::pair<std::string, std::string>>;

bool contains(const std::string &text, const std::string &piece) { return text.find(piece) != std::string::npos; }

// This test's own home: its config and history.
Env homeIn(const TempDir &dir, Env more = {}) {
    Env env = {{"HOME", dir / "home"}, {"XDG_CONFIG_HOME", ""}, {"XDG_STATE_HOME", ""}, {"VORL_PRINTER", ""}};
    env.insert(env.end(), more.begin(), more.end());
    return env;
}

std::vector<std::string> historyLines(const TempDir &dir) {
    std::vector<std::string> lines;
    const std::string text = vorl::test::readFile(dir / "home/.local/state/vorl/history");
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// The lock file a run leaves for the printer's address, removed when the
// test is over (nothing holds it then).
struct LockFileOf {
    explicit LockFileOf(uint16_t port) : port_(port) {}
    ~LockFileOf() {
        for (const char *directory : {"/run/lock", "/tmp"}) {
            std::error_code ignored;
            std::filesystem::remove(
                std::string(directory) + "/vorl-socket-127.0.0.1:" + std::to_string(port_) + ".lock", ignored);
        }
    }
    uint16_t port_;
};

std::string sheet(const char *name) { return std::string(VORL_DATA_DIR) + "/sheets/" + name; }

// The wizards and one-shots, with the way the printer is named.
enum class Named { option, environment, config };
struct JobCase {
    const char *title;
    std::vector<std::string> args;  // without the output
    Named named;
};

TEST(NetworkPrinter, EveryJobIsWhatAFileGets) {
    const std::vector<JobCase> cases = {
        {"NozzleCheckWizard", {"run", "nozzle-check", "-a", "Print", "-a", "Finish"}, Named::option},
        {"CleaningWizard", {"run", "head-cleaning", "-a", "radio=Black Only; Start", "-a", "Finish"}, Named::option},
        {"AlignmentWizard",
         {"--sheet-black", "black.prn", "--sheet-color", "color.prn", "run", "head-alignment", "--defaults"},
         Named::option},
        {"CleanOneShot", {"clean", "color"}, Named::environment},
        {"NozzleCheckOneShot", {"nozzle-check"}, Named::config},
        {"AlignmentSheetOneShot", {"alignment-sheet", "1"}, Named::option},
        {"SetAlignmentOneShot", {"set-alignment", "1", "1", "2", "3", "6", "7"}, Named::environment},
    };
    for (const JobCase &c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        // The printer's own sheet data, as a user gives it.
        std::ofstream(dir / "black.prn") << "BLACK SHEET 0123456789\r\n";
        std::ofstream(dir / "color.prn") << "COLOR SHEET 9876543210\r\n";
        std::vector<std::string> toFile = c.args;
        toFile.insert(toFile.end(), {"-o", dir / "job.prn"});
        const Result file = vorl::test::runVorl({.args = toFile, .env = homeIn(dir), .cwd = dir.path()});
        ASSERT_EQ(file.exitCode, 0) << file.err;
        const std::string job = vorl::test::readFile(dir / "job.prn");
        ASSERT_FALSE(job.empty());

        NetworkPrinter printer;
        const LockFileOf lock(printer.port());
        std::vector<std::string> args = c.args;
        Env env = homeIn(dir);
        if (c.named == Named::option) args.insert(args.end(), {"-o", printer.value()});
        if (c.named == Named::environment) env.emplace_back("VORL_PRINTER", printer.value());
        if (c.named == Named::config) {
            const Result set =
                vorl::test::runVorl({.args = {"config", "printer", printer.value()}, .env = env, .cwd = dir.path()});
            ASSERT_EQ(set.exitCode, 0) << set.err;
        }
        const Result sent = vorl::test::runVorl({.args = args, .env = env, .cwd = dir.path()});
        ASSERT_EQ(sent.exitCode, 0) << sent.err;
        EXPECT_TRUE(contains(sent.out, "output: " + printer.value())) << sent.out;
        const std::vector<std::string> jobs = printer.jobs();
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_TRUE(jobs[0] == job) << "the printer got " << jobs[0].size() << " bytes, the file " << job.size();
        // The history knows the printer by its address.
        const std::vector<std::string> lines = historyLines(dir);
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(lines.back().ends_with("\tfinished\tsocket:127.0.0.1:" + std::to_string(printer.port())))
            << lines.back();
    }
}

// The shipped stand-in sheets are kept from a printer on the network as
// from any printer: the wizard ends before the sheets, and none of their
// bytes reaches it.
TEST(NetworkPrinter, StandInSheetsNeverReachIt) {
    TempDir dir;
    NetworkPrinter printer;
    const LockFileOf lock(printer.port());
    const Result result =
        vorl::test::runVorl({.args = {"--sheet-black", sheet("black.prn"), "--sheet-color", sheet("color.prn"), "run",
                                      "head-alignment", "--defaults", "-o", printer.value()},
                             .env = homeIn(dir),
                             .cwd = dir.path()});
    EXPECT_EQ(result.exitCode, 3) << result.err;
    EXPECT_TRUE(contains(result.out, "they need the printer's own sheet data")) << result.out;
    const std::vector<std::string> jobs = printer.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_FALSE(jobs[0].empty());
    EXPECT_FALSE(contains(jobs[0], "DEMO")) << "stand-in sheet data reached the printer";
}

// Said in words, before any page and before anything is sent; a value that
// is no address is refused as usage.
TEST(NetworkPrinter, NoPrinterAnswersBeforeAnyPage) {
    TempDir dir;
    const LockFileOf lock(NetworkPrinter::refusingPort());
    const std::string port = std::to_string(NetworkPrinter::refusingPort());
    const Result refused = vorl::test::runVorl(
        {.args = {"run", "nozzle-check", "-a", "Print", "-a", "Finish", "-o", "socket://127.0.0.1:" + port},
         .env = homeIn(dir),
         .cwd = dir.path()});
    EXPECT_EQ(refused.exitCode, 4);
    EXPECT_EQ(refused.err, "vorl: no printer answers at 127.0.0.1:" + port +
                               " (Connection refused); is it on and on this network?\n");
    EXPECT_FALSE(contains(refused.out, "Nozzle Check")) << refused.out;

    // In a language whose locale is not installed, the C library's words
    // for the cause come in that language too, not as question marks.
    const Result japanese =
        vorl::test::runVorl({.args = {"nozzle-check", "-o", "socket://127.0.0.1:" + port},
                             .env = homeIn(dir, {{"LC_ALL", ""}, {"LANGUAGE", ""}, {"LANG", "ja_JP.UTF-8"}}),
                             .cwd = dir.path()});
    EXPECT_EQ(japanese.exitCode, 4);
    EXPECT_TRUE(contains(japanese.err, "127.0.0.1:" + port)) << japanese.err;
    EXPECT_FALSE(contains(japanese.err, "??")) << japanese.err;
    if (std::filesystem::exists("/usr/share/locale/ja/LC_MESSAGES/libc.mo")) {
        EXPECT_TRUE(contains(japanese.err, "(\xE6\x8E\xA5\xE7\xB6\x9A\xE3\x82\x92\xE6\x8B\x92\xE5\x90\xA6"))
            << japanese.err;  // 接続を拒否
    }

    for (const char *value : {"socket://", "socket://127.0.0.1:0", "socket://::1", "socket://host/queue"}) {
        const Result bad =
            vorl::test::runVorl({.args = {"nozzle-check", "-o", value}, .env = homeIn(dir), .cwd = dir.path()});
        EXPECT_EQ(bad.exitCode, 2) << value << ": " << bad.err;
        const Result config =
            vorl::test::runVorl({.args = {"config", "printer", value}, .env = homeIn(dir), .cwd = dir.path()});
        EXPECT_EQ(config.exitCode, 2) << value << ": " << config.err;
    }
    EXPECT_FALSE(vorl::test::exists(dir / "home/.local/state/vorl/history"));
}

// A link that breaks mid-job or a printer that closes at once: a failed
// job with the count of bytes, never "Finished", and a failed history line.
TEST(NetworkPrinter, ABrokenLinkIsAFailedJob) {
    for (const Fault fault : {Fault::dropAfter, Fault::closeEarly}) {
        TempDir dir;
        NetworkPrinter printer(fault, 60);
        const LockFileOf lock(printer.port());
        const Result result =
            vorl::test::runVorl({.args = {"run", "nozzle-check", "-a", "Print", "-a", "Finish", "-o", printer.value()},
                                 .env = homeIn(dir),
                                 .cwd = dir.path()});
        EXPECT_EQ(result.exitCode, 4) << result.err;
        EXPECT_TRUE(std::regex_search(result.err, std::regex("vorl: the link to " + printer.value() +
                                                             " broke: .*; the printer took [0-9]+ of the 139 "
                                                             "bytes sent\n")))
            << result.err;
        EXPECT_FALSE(contains(result.out, "Finished")) << result.out;
        const std::vector<std::string> lines = historyLines(dir);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(contains(lines[0], "\tfailed\tsocket:127.0.0.1:")) << lines[0];
    }
}

// A printer that never reads: the stall notice; the first Ctrl-C lets the
// job go on (and says so, whether the job still waits to be written or is
// written and waits for the printer to take it), the second stops it at
// once and says how much the printer took.
TEST(NetworkPrinter, APrinterThatNeverReadsIsStoppedByTheSecondRequest) {
    TempDir dir;
    NetworkPrinter printer(Fault::neverRead);
    const LockFileOf lock(printer.port());
    const Result result =
        vorl::test::runVorl({.args = {"alignment-sheet", "1", "-o", printer.value()},
                             .env = homeIn(dir),
                             .cwd = dir.path(),
                             .signals = {{"the printer has taken no data for 10 s; still waiting", SIGINT},
                                         {"finishing the job being sent", SIGINT}}});
    EXPECT_NE(result.exitCode, 0);
    std::smatch took;
    ASSERT_TRUE(std::regex_search(result.err, took,
                                  std::regex("vorl: stopped (writing to|waiting for) " + printer.value() +
                                             " failed: Operation canceled \\(errno 125\\); ([0-9]+) bytes reached "
                                             "the printer\n")))
        << result.err;
    EXPECT_LT(std::stoull(took[2]), 1048932u);
    EXPECT_FALSE(contains(result.out, "sent:")) << result.out;
}

// Where a host name is looked up in /etc/hosts and nowhere else: vorl runs
// in a mount namespace of its own (root only) in which /etc/hosts names
// printer.vorl-test 127.0.0.1, /etc/nsswitch.conf says "hosts: files" and
// an nscd socket is hidden by an empty directory, so no lookup can leave
// this machine. unshare execs in place: the program keeps the child's pid,
// and the signals and limits of runVorl reach it.
class PrivateNames {
public:
    PrivateNames() {
        std::ofstream(dir_ / "hosts") << "127.0.0.1 localhost\n127.0.0.1 printer.vorl-test\n";
        std::ifstream system("/etc/nsswitch.conf");
        std::ofstream nsswitch(dir_ / "nsswitch.conf");
        for (std::string line; std::getline(system, line);) {
            if (!line.starts_with("hosts:")) nsswitch << line << "\n";
        }
        nsswitch << "hosts: files\n";
        std::filesystem::create_directory(dir_ / "empty");
    }

    // Why the tests cannot run here, or empty.
    std::string unavailable() {
        if (::geteuid() != 0) return "a mount namespace of the test's own needs root";
        if (!vorl::test::exists(kUnshare)) return std::string(kUnshare) + " is missing (Debian package util-linux)";
        // The namespace, and the name seen in it from the file alone.
        const Result probe = vorl::test::runVorl(in({"/usr/bin/getent", "ahostsv4", "printer.vorl-test"}, dir_));
        if (probe.exitCode != 0 || !probe.out.starts_with("127.0.0.1 ")) {
            return "no mount namespace of the test's own here (exit " + std::to_string(probe.exitCode) +
                   "): " + probe.err;
        }
        return {};
    }

    // The program (or another command, first in args) run in the namespace.
    Invocation in(std::vector<std::string> args, const TempDir &home) const {
        if (args.empty() || !args.front().starts_with('/')) args.insert(args.begin(), VORL_BINARY);
        std::vector<std::string> wrapped = {"--mount",
                                            "--propagation",
                                            "private",
                                            "--",
                                            "/bin/sh",
                                            "-c",
                                            "mount --bind \"$1\" /etc/hosts && mount --bind \"$2\" /etc/nsswitch.conf "
                                            "|| exit 125; if [ -e /var/run/nscd ]; then mount --bind \"$3\" "
                                            "/var/run/nscd || exit 125; fi; shift 3; exec \"$@\"",
                                            "sh",
                                            dir_ / "hosts",
                                            dir_ / "nsswitch.conf",
                                            dir_ / "empty"};
        wrapped.insert(wrapped.end(), args.begin(), args.end());
        return {.args = wrapped, .env = homeIn(home), .cwd = home.path(), .binary = kUnshare};
    }

private:
    static constexpr const char *kUnshare = "/usr/bin/unshare";
    TempDir dir_;
};

// A printer named by its host name gets what a file gets; a name that is
// not known is said before any page, quickly, and sends nothing.
TEST(NetworkPrinter, AHostNameIsLookedUpBeforeAnyPage) {
    PrivateNames names;
    if (const std::string why = names.unavailable(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    const Result file =
        vorl::test::runVorl({.args = {"nozzle-check", "-o", dir / "job.prn"}, .env = homeIn(dir), .cwd = dir.path()});
    ASSERT_EQ(file.exitCode, 0) << file.err;
    const std::string job = vorl::test::readFile(dir / "job.prn");
    ASSERT_FALSE(job.empty());

    NetworkPrinter printer;
    const LockFileOf lock(printer.port());
    const std::string named = "socket://printer.vorl-test:" + std::to_string(printer.port());
    const Result sent = vorl::test::runVorl(names.in({"nozzle-check", "-o", named}, dir));
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    EXPECT_TRUE(contains(sent.out, "output: " + named)) << sent.out;
    const std::vector<std::string> jobs = printer.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(jobs[0] == job) << "the printer got " << jobs[0].size() << " bytes, the file " << job.size();

    TempDir other;
    const auto start = std::chrono::steady_clock::now();
    const Result unknown = vorl::test::runVorl(
        names.in({"run", "nozzle-check", "-a", "Print", "-a", "Finish", "-o", "socket://nosuch.vorl-test"}, other));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(unknown.exitCode, 4);
    EXPECT_EQ(unknown.err,
              "vorl: no printer answers at nosuch.vorl-test:9100: its name is not known (Name or service not known); "
              "is it on and on this network?\n");
    EXPECT_FALSE(contains(unknown.out, "Nozzle Check")) << unknown.out;
    EXPECT_FALSE(vorl::test::exists(other / "home/.local/state/vorl/history"));
}

}  // namespace
