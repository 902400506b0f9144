// Prints the bytes a printer must receive for a run of the wizards, built
// from the test's own tables (expected_jobs), for the browser tests to
// compare captures with. Each argument is one job, in the order sent:
//   nozzle | cleaning:MODE | vertical | bid:P1,P2,P3,P4,P5 | black:PICKER |
//   color:PICKER | black-sheet:FILE | color-sheet:FILE
// The time stamps carry SOURCE_DATE_EPOCH, read as UTC, as the program does.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/expected_jobs.h"

namespace {

namespace expected = vorl::test::expected;

expected::Bytes fileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return expected::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool job(const std::string &argument, const LocalTime &time, expected::Bytes *out) {
    const size_t colon = argument.find(':');
    const std::string name = argument.substr(0, colon);
    const std::string value = colon == std::string::npos ? "" : argument.substr(colon + 1);
    const auto number = [&] { return static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10)); };
    expected::Writes writes;
    if (name == "nozzle") {
        writes = expected::nozzleCheckJob(time);
    } else if (name == "cleaning") {
        writes = expected::headCleaningJob(time, static_cast<uint8_t>(number()));
    } else if (name == "vertical") {
        writes = expected::verticalSheet(time);
    } else if (name == "bid") {
        std::array<int32_t, 5> pickers{};
        if (std::sscanf(value.c_str(), "%d,%d,%d,%d,%d", &pickers[0], &pickers[1], &pickers[2], &pickers[3],
                        &pickers[4]) != 5)
            return false;
        writes = expected::bidSetting(pickers);
    } else if (name == "black") {
        writes = expected::blackSetting(number());
    } else if (name == "color") {
        writes = expected::colorSetting(number());
    } else if (name == "black-sheet" || name == "color-sheet") {
        writes = expected::horizontalSheet(time, expected::filePieces(fileBytes(value)));
    } else {
        return false;
    }
    const expected::Bytes bytes = expected::concat(writes);
    out->insert(out->end(), bytes.begin(), bytes.end());
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    const LocalTime time = expected::sourceDateEpochTime();
    expected::Bytes bytes;
    for (int i = 1; i < argc; ++i) {
        if (!job(argv[i], time, &bytes)) {
            std::fprintf(stderr, "expected_job: unknown job \"%s\"\n", argv[i]);
            return 2;
        }
    }
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (written <= 0) return 1;
        done += static_cast<size_t>(written);
    }
    return 0;
}
