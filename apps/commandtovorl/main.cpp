// commandtovorl JOB USER TITLE COPIES OPTIONS [FILE]: the command file in
// FILE or on standard input, the printer stream on standard output.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "apps/commandtovorl/filter.h"
#include "apps/commandtovorl/message_drain.h"
#include "hostlib/error.h"
#include "hostlib/input_file.h"
#include "hostlib/output_target.h"
#include "hostlib/stop_request.h"

namespace {

// A command file holds at most 64 commands of at most 1,024 bytes and its
// comments: anything near a mebibyte is no command file.
constexpr uint64_t kMaxFileBytes = 1 << 20;

int run(int argc, char **argv) {
    if (argc != 6 && argc != 7) {
        std::cerr << "ERROR: usage: commandtovorl job-id user title copies options [file]\n";
        return vorl::cups::kFilterFailed;
    }
    // From here SIGTERM (a cancelled job) and SIGINT are stop requests: the
    // job being sent is finished and nothing after it is sent.
    vorl::host::installStopSignals();
    const std::string path = argc == 7 ? std::string(argv[6]) : std::string("-");
    std::vector<uint8_t> bytes;
    vorl::host::Error error;
    if (!vorl::host::readInputFile(path, kMaxFileBytes, &bytes, &error)) {
        std::cerr << "ERROR: the command file " << (argc == 7 ? path : std::string("on standard input")) << ": "
                  << error.message << "\n";
        return vorl::cups::kFilterFailed;
    }
    // Messages name the line, not the scheduler's spool file.
    const std::string text(bytes.begin(), bytes.end());
    return vorl::cups::runCommandFile(text, "command file", vorl::cups::filterSetup(), std::cerr);
}

}  // namespace

int main(int argc, char **argv) {
    // A backend that goes away must give EPIPE and an ERROR: line.
    std::signal(SIGPIPE, SIG_IGN);
    // Before anything is opened: a closed stdout must not become a file.
    vorl::host::guardStandardStreams();
    int status = vorl::cups::kFilterFailed;
    try {
        status = run(argc, argv);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "ERROR: commandtovorl: %s\n", error.what());
    }
    // The printer stream ends here (the backend sees its end now), and the
    // last message is read before the scheduler sees the exit status.
    std::cout.flush();
    ::close(STDOUT_FILENO);
    vorl::cups::waitForMessagesRead();
    return status;
}
