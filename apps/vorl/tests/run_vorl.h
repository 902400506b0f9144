// Runs the built vorl program as a user or a script would: arguments,
// environment, bytes on stdin, and stdout either collected or turned into a
// slow or closed printer pipe, a file or a terminal; signals sent when the
// program has said something.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vorl::test {

struct Invocation {
    std::vector<std::string> args;
    std::string input;                                     // written to stdin, then closed
    std::vector<std::pair<std::string, std::string>> env;  // on top of the defaults below
    std::string cwd;                                       // where it runs (a TempDir)
    size_t readPiece = 65536;                              // stdout is read at most this much at a time
    bool slowStdout = false;    // a 4 KiB non-blocking pipe, read in small pieces with pauses
    bool closedStdout = false;  // the read end is closed before the program writes
    // Called with all of stdout so far after each piece read from it: what a
    // test does there happens while the program waits to write more.
    std::function<void(const std::string &out)> onStdout;
    std::string stdinPath;  // a file (such as /dev/zero) as stdin, in place of input
    // Limits for a probe that could run away (setrlimit in the child; 0:
    // none). The address space limit is not set in sanitized builds, whose
    // shadow memory needs terabytes of it: check peakRssKiB there (which
    // counts the test's own size at the fork too, so keep the test small).
    uint64_t cpuSeconds = 0;
    uint64_t addressSpaceBytes = 0;
    uint64_t fileSizeBytes = 0;
    std::string stdoutPath;   // stdout is this file, opened for writing (/dev/full)
    bool noStdout = false;    // descriptor 1 is closed
    bool onTerminal = false;  // stdin, stdout and stderr are one pseudo-terminal; out collects it
    uid_t asUser = 0;         // run as this user and group (a test that runs as root); 0: as the test
    // Signals sent to the program in order, each once its text has appeared
    // on stdout or stderr (after the one before).
    std::vector<std::pair<std::string, int>> signals;
    std::string binary = VORL_BINARY;  // or another program of the project's (COMMANDTOVORL_BINARY)
};

struct Result {
    int exitCode = -1;  // 128 + signal when killed
    std::string out;
    std::string err;
    long peakRssKiB = 0;  // the program's largest resident size
};

// Default environment: SOURCE_DATE_EPOCH = kEpoch, LC_ALL=C.UTF-8 and no LANGUAGE (English
// texts, UTF-8 output), no COLORTERM.
inline constexpr const char *kEpoch = "1205589909";  // 2008-03-15 14:05:09 UTC

Result runVorl(const Invocation &invocation);

std::string readFile(const std::string &path);
std::vector<uint8_t> readBytes(const std::string &path);
bool exists(const std::string &path);
// The names in a directory, sorted.
std::vector<std::string> listDir(const std::string &path);

}  // namespace vorl::test
