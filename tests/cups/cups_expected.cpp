// Prints the printer jobs the tests expect, built from the command tables
// (not by the plug-in), for the end-to-end test against a scheduler:
//   cups_expected JOB...   with JOB one of
//     clean:MODE  nozzle-check  sheet:1  sheet:2:FILE  sheet:3:FILE
//     set:1:V,V,V,V,V  set:2:V  set:3:V
// the jobs one after the other on stdout, stamped with SOURCE_DATE_EPOCH
// read as UTC (as the hosts do).
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/expected_jobs.h"

namespace vorl::test {
namespace {

using expected::Bytes;
using expected::Writes;

std::vector<std::string> split(const std::string &text, char at) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, at);) parts.push_back(part);
    return parts;
}

Bytes readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

expected::Writes job(const std::string &what);
expected::Writes job(const std::string &what) {
    const std::vector<std::string> parts = split(what, ':');
    const LocalTime now = expected::sourceDateEpochTime();
    const std::string &kind = parts.at(0);
    if (kind == "clean") return expected::headCleaningJob(now, static_cast<uint8_t>(std::stoi(parts.at(1))));
    if (kind == "nozzle-check") return expected::nozzleCheckJob(now);
    if (kind == "sheet" && parts.at(1) == "1") return expected::verticalSheet(now);
    if (kind == "sheet") return expected::horizontalSheet(now, expected::filePieces(readFile(parts.at(2))));
    if (kind == "set") {
        std::vector<int32_t> values;
        for (const std::string &value : split(parts.at(2), ',')) values.push_back(std::stoi(value));
        if (parts.at(1) == "1")
            return expected::bidSetting({values.at(0), values.at(1), values.at(2), values.at(3), values.at(4)});
        if (parts.at(1) == "2") return expected::blackSetting(values.at(0));
        return expected::colorSetting(values.at(0));
    }
    throw std::runtime_error("no such job: " + what);
}

}  // namespace vorl::test

int main(int argc, char **argv) {
    try {
        for (int i = 1; i < argc; ++i) {
            const vorl::test::expected::Bytes bytes = vorl::test::expected::concat(vorl::test::job(argv[i]));
            std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        }
        return std::fflush(stdout) == 0 ? 0 : 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "cups_expected: %s\n", error.what());
        return 2;
    }
}
