// A file output through the program, as another user sharing a directory
// or a script's redirections would meet it: the last step failing, a
// descriptor named as a path, the terminal under another name, and the
// program's own files named as the output.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/vorl/tests/run_vorl.h"

namespace {

using vorl::test::Invocation;
using vorl::test::Result;
using vorl::test::TempDir;

constexpr uid_t kOther = 65534;  // a spare user, for a second person

// Whether the second user may run the program at all: not when the build
// lies below a directory closed to others (a clone in a mktemp -d folder).
bool otherCanRunTheProgram() {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kOther, kOther, kOther) != 0 ||
            ::setresuid(kOther, kOther, kOther) != 0) {
            _exit(2);
        }
        _exit(::access(VORL_BINARY, X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool contains(const std::string &text, const std::string &piece) { return text.find(piece) != std::string::npos; }

std::vector<std::string> nozzleCheck(const std::string &output) {
    return {"run", "nozzle-check", "-a", "Print", "-a", "Finish", "-o", output};
}

// The nozzle check's bytes, as a run to a plain file gets them.
std::string nozzleCheckJob() {
    TempDir dir;
    const Result result = vorl::test::runVorl({.args = nozzleCheck("job.prn"), .cwd = dir.path()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return vorl::test::readFile(dir / "job.prn");
}

std::string quoted(const std::string &text) { return "'" + text + "'"; }

// A shell's redirections around the program: -o /dev/stdout is the
// descriptor the shell opened, written where it stands, never a file made
// anew (which would drop what the shell wrote before and after).
TEST(FileOutputs, ADescriptorNamedAsAPathKeepsWhatTheShellWrote) {
    const std::string job = nozzleCheckJob();
    ASSERT_EQ(job.size(), 139u);
    TempDir dir;
    std::ofstream(dir / "log.prn") << "log;";
    const struct {
        const char *output;
        const char *redirect;
        const char *file;
        std::string before;
    } cases[] = {
        {"/dev/stdout", ">", "c.prn", ""},
        {"/dev/stdout", ">>", "log.prn", "log;"},
        {"/dev/fd/1", ">", "d.prn", ""},
        {"/proc/self/fd/1", ">", "e.prn", ""},
    };
    for (const auto &c : cases) {
        std::string args;
        for (const std::string &arg : nozzleCheck(c.output)) args += " " + quoted(arg);
        const std::string command =
            "cd " + quoted(dir.path()) +
            " && env -u VORL_PRINTER LC_ALL=C.UTF-8 SOURCE_DATE_EPOCH=" + std::string(vorl::test::kEpoch) +
            " XDG_STATE_HOME=" + quoted(dir / "state") + " XDG_CONFIG_HOME=" + quoted(dir / "config") +
            " sh -c '{ echo header; \"$0\" \"$@\"; echo trailer; } " + c.redirect + " " + c.file + " 2>err' " +
            quoted(VORL_BINARY) + args;
        ASSERT_EQ(std::system(command.c_str()), 0) << c.output << ": " << vorl::test::readFile(dir / "err");
        EXPECT_EQ(vorl::test::readFile(dir / c.file), c.before + "header\n" + job + "trailer\n") << c.output;
        // The pages went to stderr, as with -o -.
        EXPECT_TRUE(contains(vorl::test::readFile(dir / "err"), "== Nozzle Check, page 1 ==")) << c.output;
    }
}

// Printer bytes never reach the screen, whatever names the terminal.
TEST(FileOutputs, TheTerminalByAnyNameIsRefused) {
    TempDir dir;
    const struct {
        const char *output;
        const char *message;
    } cases[] = {
        {"/dev/tty", "/dev/tty is a terminal: printer bytes would reach the screen"},
        {"/dev/stdout", "-o - would write printer bytes to the terminal"},
        {"/proc/self/fd/2", "carry its pages and messages"},
    };
    for (const auto &c : cases) {
        const Result result =
            vorl::test::runVorl({.args = nozzleCheck(c.output), .cwd = dir.path(), .onTerminal = true});
        EXPECT_EQ(result.exitCode, 2) << c.output << ": " << result.out;
        EXPECT_TRUE(contains(result.out, c.message)) << result.out;
        EXPECT_FALSE(contains(result.out, "\x1b(R")) << c.output;
    }
}

// The file cannot be put in place (another user's in a sticky directory:
// writable, not replaceable): the run and the one-shot fail, say where the
// bytes are, never say "Finished", and the history says failed.
TEST(FileOutputs, AFileNotPutInPlaceIsAFailedRun) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as a second user";
    if (!otherCanRunTheProgram()) {
        GTEST_SKIP() << "user " << kOther << " cannot reach " << VORL_BINARY << " (a directory above it is closed)";
    }
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "shared").c_str(), 01777), 0);
    ASSERT_EQ(::chmod((dir / "shared").c_str(), 01777), 0);
    ASSERT_EQ(::mkdir((dir / "state").c_str(), 0755), 0);
    ASSERT_EQ(::chown((dir / "state").c_str(), kOther, kOther), 0);
    const std::string output = dir / "shared/job.prn";
    std::ofstream(output) << "root's job";
    ASSERT_EQ(::chmod(output.c_str(), 0666), 0);
    std::vector<std::string> json = nozzleCheck(output);
    json.push_back("--json");
    const struct {
        std::vector<std::string> args;
        std::string said;  // on stdout
    } cases[] = {
        {nozzleCheck(output), "sent: 139 bytes reached " + output + ".partial"},
        {json, "\"status\": \"stream-error\", \"exit_status\": 4"},
        {{"nozzle-check", "-o", output}, "Sending nozzle check pattern to the file " + output},
    };
    for (const auto &c : cases) {
        const Result result =
            vorl::test::runVorl({.args = c.args,
                                 .env = {{"XDG_STATE_HOME", dir / "state"}, {"XDG_CONFIG_HOME", dir / "config"}},
                                 .cwd = dir.path(),
                                 .asUser = kOther});
        EXPECT_EQ(result.exitCode, 4) << c.args[0] << ": " << result.err;
        EXPECT_TRUE(contains(result.err, "cannot put " + output + " in place: Operation not permitted")) << result.err;
        EXPECT_TRUE(contains(result.err, "the 139 bytes sent are kept in " + output + ".partial")) << result.err;
        EXPECT_FALSE(contains(result.out + result.err, "Finished")) << result.out;
        EXPECT_FALSE(contains(result.out, "Sent 139 bytes")) << result.out;
        EXPECT_TRUE(contains(result.out, c.said)) << result.out;
        EXPECT_EQ(vorl::test::readFile(output), "root's job");
        EXPECT_EQ(vorl::test::readFile(output + ".partial").size(), 139u);
        const std::string history = vorl::test::readFile(dir / "state/vorl/history");
        // No printer is behind a file: the last field is empty.
        EXPECT_TRUE(history.ends_with("\t139\tfailed\t\n")) << history;
        std::filesystem::remove(output + ".partial");
    }
}

// The history and the config are the program's own: never an output, for
// the run and the one-shot alike, and they stay as they were.
TEST(FileOutputs, TheProgramsOwnFilesAreNeverTheOutput) {
    TempDir dir;
    const std::vector<std::pair<std::string, std::string>> env = {{"XDG_STATE_HOME", dir / "state"},
                                                                  {"XDG_CONFIG_HOME", dir / "config"}};
    ASSERT_EQ(vorl::test::runVorl({.args = {"nozzle-check", "-o", "job.prn"}, .env = env, .cwd = dir.path()}).exitCode,
              0);
    const std::string history = vorl::test::readFile(dir / "state/vorl/history");
    ASSERT_FALSE(history.empty());
    std::filesystem::create_directories(dir / "config/vorl");
    std::ofstream(dir / "config/vorl/config") << "# mine\n";
    for (const std::string &own : {dir / "state/vorl/history", dir / "config/vorl/config"}) {
        for (const std::vector<std::string> &args :
             {nozzleCheck(own), std::vector<std::string>{"nozzle-check", "-o", own}}) {
            const Result result = vorl::test::runVorl({.args = args, .env = env, .cwd = dir.path()});
            EXPECT_EQ(result.exitCode, 2) << own << ": " << result.err;
            EXPECT_TRUE(contains(result.err, "an output can never be one of the program's own files")) << result.err;
        }
    }
    EXPECT_EQ(vorl::test::readFile(dir / "state/vorl/history"), history);
    EXPECT_EQ(vorl::test::readFile(dir / "config/vorl/config"), "# mine\n");
}

}  // namespace
