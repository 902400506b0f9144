// What a run of vorl maps: the commands that need no CUPS queue, no web
// server and no prompt start with the C and C++ run-time libraries and the
// plug-in only; libcups, libmicrohttpd, libedit and libtinfo come with the
// modules and the program that need them, when a run needs them. The
// dynamic loader says what it maps (LD_DEBUG=files), dlopen included.
#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <string>
#include <vector>

#include "apps/vorl/tests/run_vorl.h"

namespace {

using vorl::test::Result;
using vorl::test::TempDir;

// The base names of the shared objects the loader mapped, from its
// "file=NAME [0];  needed by ..." and "... dynamically loaded by ..." lines.
std::set<std::string> mapped(const std::string &log) {
    std::set<std::string> names;
    for (size_t at = log.find("\tfile="); at != std::string::npos; at = log.find("\tfile=", at + 1)) {
        const size_t start = at + 6;
        const size_t end = log.find(' ', start);
        if (end == std::string::npos) break;
        const std::string path = log.substr(start, end - start);
        names.insert(path.substr(path.rfind('/') + 1));
    }
    return names;
}

Result traced(std::vector<std::string> args, const TempDir &dir,
              std::vector<std::pair<std::string, int>> signals = {}) {
    return vorl::test::runVorl({.args = std::move(args),
                                .env = {{"LD_DEBUG", "files"}, {"CUPS_SERVER", "127.0.0.1:1"}, {"HOME", dir.path()}},
                                .cwd = dir.path(),
                                .signals = std::move(signals)});
}

// All a run without queue, server or prompt may map: libc, libm, the C++
// run-time unless the program carries it (cmake/host_program.cmake), the
// sanitizers' run-times in sanitized builds, the plug-in.
#if VORL_STATIC_CXX_RUNTIME
const std::set<std::string> kRuntime = {"libc.so.6", "libm.so.6", "libvorl.so"};
#else
const std::set<std::string> kRuntime = {"libc.so.6",    "libm.so.6",     "libstdc++.so.6", "libgcc_s.so.1",
                                        "libasan.so.8", "libubsan.so.1", "libvorl.so"};
#endif

void expectOnlyTheRuntime(const std::vector<std::string> &args) {
    TempDir dir;
    const Result result = traced(args, dir);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::set<std::string> names = mapped(result.err);
    // The trace is read at all: the plug-in is among them.
    EXPECT_EQ(names.count("libvorl.so"), 1u) << result.err;
    for (const std::string &name : names) EXPECT_EQ(kRuntime.count(name), 1u) << args.front() << " mapped " << name;
    EXPECT_LE(names.size(), kRuntime.size());
}

TEST(Startup, VersionMapsTheRuntimeAndThePluginOnly) { expectOnlyTheRuntime({"--version"}); }

TEST(Startup, ListMapsTheRuntimeAndThePluginOnly) {
    expectOnlyTheRuntime({"list"});
    expectOnlyTheRuntime({"list", "--json"});
}

TEST(Startup, OneShotsMapTheRuntimeAndThePluginOnly) {
    expectOnlyTheRuntime({"nozzle-check", "--virtual"});
    expectOnlyTheRuntime({"clean", "black", "-o", "job.prn"});
}

// A scripted run draws no picture: it asks terminfo for no colour count and
// maps neither terminal module. With --images=always it draws them and asks:
// vorl-terminfo.so and libtinfo, never the line editor.
TEST(Startup, AScriptedRunMapsTerminfoOnlyToDrawPictures) {
    for (const bool pictures : {false, true}) {
        TempDir dir;
        std::vector<std::string> args = {"run", "nozzle-check", "-a", "Print", "-a", "Finish"};
        if (pictures) args.push_back("--images=always");
        const Result result = vorl::test::runVorl(
            {.args = args, .env = {{"LD_DEBUG", "files"}, {"TERM", "xterm-256color"}}, .cwd = dir.path()});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        std::set<std::string> names = mapped(result.err);
#if VORL_TERMINFO
        EXPECT_EQ(names.erase("vorl-terminfo.so"), pictures ? 1u : 0u) << result.err;
        EXPECT_EQ(names.erase("libtinfo.so.6"), pictures ? 1u : 0u) << result.err;
        // The module brings the shared C++ run-time when the program carries its own.
        if (pictures) {
            names.erase("libstdc++.so.6");
            names.erase("libgcc_s.so.1");
        }
#endif
        for (const std::string &name : names)
            EXPECT_EQ(kRuntime.count(name), 1u) << "run " << (pictures ? "--images=always " : "") << "mapped " << name;
    }
}

#if VORL_HAVE_CUPS
// A queue loads vorl-cups.so and libcups with it, and the queue output
// still answers: no scheduler there.
TEST(Startup, AQueueLoadsTheCupsModule) {
    TempDir dir;
    const Result result = traced({"run", "nozzle-check", "--queue", "office", "-a", "Print", "-a", "Finish"}, dir);
    EXPECT_EQ(result.exitCode, 4) << result.err;
    EXPECT_NE(result.err.find("vorl: cannot reach the CUPS scheduler at 127.0.0.1:1"), std::string::npos) << result.err;
    const std::set<std::string> names = mapped(result.err);
    EXPECT_EQ(names.count("vorl-cups.so"), 1u);
    EXPECT_EQ(names.count("libcups.so.2"), 1u);
    EXPECT_EQ(names.count("libmicrohttpd.so.12"), 0u);
    EXPECT_EQ(names.count("libedit.so.2"), 0u);
}

TEST(Startup, ListQueuesLoadsTheCupsModule) {
    TempDir dir;
    const Result result = traced({"list-queues"}, dir);
    EXPECT_EQ(result.exitCode, 4) << result.err;
    // The listing's wording, as vorl devices shows it.
    EXPECT_NE(result.err.find("vorl: no CUPS scheduler answers at 127.0.0.1:1"), std::string::npos) << result.err;
    EXPECT_EQ(mapped(result.err).count("libcups.so.2"), 1u) << result.err;
}
#endif

#if VORL_HAVE_SERVE
// vorl serve runs vorl-serve in its place: the same process (the signal
// sent to it stops the server, and its status is serve's), which alone
// maps libmicrohttpd.
TEST(Startup, ServeRunsTheWebWizardInItsPlace) {
    TempDir dir;
    const Result result = traced({"serve", "--listen", "127.0.0.1:0"}, dir, {{"vorl serve: open http://", SIGINT}});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("vorl serve: open http://127.0.0.1:"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("vorl serve: stopped"), std::string::npos) << result.err;
    const std::set<std::string> names = mapped(result.err);
    EXPECT_EQ(names.count("libmicrohttpd.so.12"), 1u) << result.err;
    EXPECT_EQ(names.count("libcups.so.2"), 0u);
}

// Its usage errors are vorl's: the same message and status.
TEST(Startup, ServeRefusesWhatVorlServeRefused) {
    TempDir dir;
    const Result result = traced({"serve", "--listen", "127.0.0.1:0", "-o", "cups:x", "--queue", "y"}, dir);
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_NE(result.err.find("vorl: "), std::string::npos) << result.err;
}
#endif

}  // namespace
