// commandtovorl JOB USER TITLE COPIES OPTIONS [FILE]: the command file in
// FILE or on standard input, the printer stream on standard output.
#include <csignal>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "filter.h"

namespace {

// A command file holds at most 64 commands of at most 1,024 bytes and its
// comments: anything near a mebibyte is no command file.
constexpr std::streamsize kMaxFileBytes = 1 << 20;

int run(int argc, char **argv) {
    if (argc != 6 && argc != 7) {
        std::cerr << "Usage: commandtovorl job-id user title copies options [file]\n";
        return vorl::cups::kFilterFailed;
    }
    // Messages name the line, not the scheduler's spool file.
    const std::string label = "command file";
    std::ifstream file;
    std::istream *in = &std::cin;
    if (argc == 7) {
        file.open(argv[6], std::ios::binary);
        if (!file) {
            std::cerr << "ERROR: cannot read the command file " << argv[6] << "\n";
            return vorl::cups::kFilterFailed;
        }
        in = &file;
    }
    std::vector<char> buffer(static_cast<size_t>(kMaxFileBytes) + 1);
    in->read(buffer.data(), kMaxFileBytes + 1);
    const std::streamsize got = in->gcount();
    if (got > kMaxFileBytes) {
        std::cerr << "ERROR: the file is larger than 1 MiB: not a command file\n";
        return vorl::cups::kFilterFailed;
    }
    if (in->bad()) {
        std::cerr << "ERROR: cannot read the command file\n";
        return vorl::cups::kFilterFailed;
    }
    const std::string text(buffer.data(), static_cast<size_t>(got));
    return vorl::cups::runCommandFile(text, label, vorl::cups::filterSetup(), std::cerr);
}

}  // namespace

int main(int argc, char **argv) {
    // A backend that goes away must give EPIPE and an ERROR: line.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        return run(argc, argv);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "ERROR: commandtovorl: %s\n", error.what());
        return vorl::cups::kFilterFailed;
    }
}
