// The one-shot maintenance commands (clean, nozzle-check, alignment-sheet,
// set-alignment) through the program: they keep the same printer-safety
// rules as a wizard run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "expected_jobs.h"
#include "run_vorl.h"

namespace {

using vorl::test::Invocation;
using vorl::test::Result;
using vorl::test::TempDir;
using vorl::test::expected::Bytes;
namespace expected = vorl::test::expected;

const LocalTime kTime{2008, 3, 15, 14, 5, 9, 0};

bool contains(const std::string &text, const std::string &piece) { return text.find(piece) != std::string::npos; }

void write(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

// An output, capture or listing that is one of the resources is refused
// before anything is sent, the resource untouched and nothing else written.
TEST(MaintenanceCommands, OutputThatIsAResourceIsRefused) {
    const struct {
        const char *sheet;
        std::vector<std::string> args;
    } cases[] = {
        {"own.prn", {"alignment-sheet", "2", "-o", "own.prn"}},
        {"own.prn", {"set-alignment", "2", "4", "-o", "own.prn"}},
        {"own.prn", {"nozzle-check", "--capture", "own.prn"}},
        {"own.txt", {"clean", "--capture", "own.prn"}},  // the listing would be the sheet
    };
    for (const auto &c : cases) {
        TempDir dir;
        const std::string data = "THE PRINTER'S OWN BLACK SHEET DATA";
        write(dir / c.sheet, data);
        std::vector<std::string> args = {"--sheet-black", c.sheet};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result result = vorl::test::runVorl({.args = args, .cwd = dir.path(), .fileSizeBytes = 64 << 20});
        EXPECT_EQ(result.exitCode, 2) << c.args[0] << ": " << result.err;
        EXPECT_TRUE(contains(result.err, std::string(c.sheet) + " is the same file as the black sheet data"))
            << result.err;
        EXPECT_EQ(vorl::test::readFile(dir / c.sheet), data);
        EXPECT_EQ(vorl::test::listDir(dir.path()), std::vector<std::string>{c.sheet});
    }
}

// Where the bytes go is said before they are sent; "-o lp0" is most likely
// a device meant.
TEST(MaintenanceCommands, NameTheOutputAndNoteADeviceTypo) {
    TempDir dir;
    const Result virtualPrinter = vorl::test::runVorl({.args = {"nozzle-check"}, .cwd = dir.path()});
    ASSERT_EQ(virtualPrinter.exitCode, 0) << virtualPrinter.err;
    EXPECT_TRUE(contains(virtualPrinter.out, "output: virtual printer \u2014 nothing reaches a printer"))
        << virtualPrinter.out;
    EXPECT_EQ(vorl::test::readBytes(dir / "vorl-maintenance.prn"), expected::concat(expected::nozzleCheckJob(kTime)));

    const Result typo = vorl::test::runVorl({.args = {"nozzle-check", "-o", "lp0"}, .cwd = dir.path()});
    ASSERT_EQ(typo.exitCode, 0) << typo.err;
    EXPECT_TRUE(contains(typo.out, "output: the file lp0 \u2014 nothing reaches a printer until it is sent"))
        << typo.out;
    EXPECT_TRUE(contains(typo.err, "vorl: note: -o lp0 is not a device: the job goes into a file named lp0"))
        << typo.err;
}

// A typo in the heads must not spend ink on all of them.
TEST(MaintenanceCommands, CleanTakesOnlyItsHeadWords) {
    TempDir dir;
    for (const char *heads : {"blak", "purple", "cyan", "all,black"}) {
        const Result result = vorl::test::runVorl({.args = {"clean", heads, "-o", "-"}, .cwd = dir.path()});
        EXPECT_EQ(result.exitCode, 2) << heads;
        EXPECT_TRUE(contains(result.err, "use all, black or color")) << result.err;
        EXPECT_TRUE(result.out.empty()) << heads;
    }
    for (const char *heads : {"all", "BLACK", "Color"}) {
        const Result result = vorl::test::runVorl({.args = {"clean", heads, "-o", "-"}, .cwd = dir.path()});
        EXPECT_EQ(result.exitCode, 0) << heads << ": " << result.err;
        EXPECT_FALSE(result.out.empty()) << heads;
    }
}

// A stop during the sheet's job lets the job finish and ends cancelled.
TEST(MaintenanceCommands, StopFinishesTheJobBeingSent) {
    const Bytes sheet = expected::concat(expected::verticalSheet(kTime));
    for (const int signal : {SIGINT, SIGTERM}) {
        TempDir dir;
        const Result result =
            vorl::test::runVorl({.args = {"alignment-sheet", "1", "-o", "-"},
                                 .cwd = dir.path(),
                                 .slowStdout = true,
                                 .signals = {{std::string(sheet.begin(), sheet.begin() + 64), signal}}});
        EXPECT_EQ(result.exitCode, 3) << result.err;
        EXPECT_TRUE(contains(result.err, "was finished and nothing after it was sent")) << result.err;
        EXPECT_TRUE(Bytes(result.out.begin(), result.out.end()) == sheet) << result.out.size() << " bytes";
    }
}

// An empty sheet holds none of the printer's data: its pass is refused on a
// printer, as the shipped stand-in is, with a message of its own; a wizard
// run skips its horizontal passes.
TEST(MaintenanceCommands, EmptySheetNeverReachesAPrinter) {
    TempDir dir;
    write(dir / "empty.prn", "");
    write(dir / "color.prn", "THE PRINTER'S OWN COLOR SHEET DATA");
    const std::vector<std::string> sheets = {"--sheet-black", "empty.prn", "--sheet-color", "color.prn"};
    for (const std::vector<std::string> &command :
         std::vector<std::vector<std::string>>{{"alignment-sheet", "2"}, {"set-alignment", "2", "4"}}) {
        std::vector<std::string> args = sheets;
        args.insert(args.end(), command.begin(), command.end());
        args.insert(args.end(), {"-o", "-"});
        const Result result = vorl::test::runVorl({.args = args, .cwd = dir.path()});
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_TRUE(contains(result.err, "empty.prn is empty (0 bytes), which aligns nothing: nothing was sent"))
            << result.err;
        EXPECT_TRUE(result.out.empty());
    }
    std::vector<std::string> args = sheets;
    args.insert(args.end(), {"run", "head-alignment", "--defaults", "-o", "-"});
    const Result run = vorl::test::runVorl({.args = args, .cwd = dir.path()});
    EXPECT_EQ(run.exitCode, 3) << run.err;
    const Bytes sent(run.out.begin(), run.out.end());
    Bytes vertical = expected::concat(expected::verticalSheet(kTime));
    const Bytes bid = expected::concat(expected::bidSetting({4, 4, 4, 4, 4}));
    vertical.insert(vertical.end(), bid.begin(), bid.end());
    EXPECT_TRUE(sent == vertical) << sent.size() << " bytes";
}

// The sheet shrinks while it is sent: a warning and exit status 7.
TEST(MaintenanceCommands, ResourceChangedWhileSentIsReported) {
    TempDir dir;
    const std::string marker = "BLACK SHEET DATA FOR THIS TEST";
    std::string data = marker;
    for (size_t i = 0; data.size() < (4u << 20); ++i) data += static_cast<char>('a' + i % 26);
    write(dir / "black.prn", data);
    bool shrunk = false;
    size_t searched = 0;
    const Result result =
        vorl::test::runVorl({.args = {"--sheet-black", "black.prn", "alignment-sheet", "2", "-o", "-"},
                             .cwd = dir.path(),
                             .onStdout =
                                 [&](const std::string &out) {
                                     if (shrunk || out.find(marker, searched) == std::string::npos) {
                                         searched = out.size() > marker.size() ? out.size() - marker.size() : 0;
                                         return;
                                     }
                                     shrunk = ::truncate((dir / "black.prn").c_str(), 1 << 20) == 0;
                                 },
                             .cpuSeconds = 60,
                             .fileSizeBytes = 64ULL << 20});
    ASSERT_TRUE(shrunk);
    EXPECT_EQ(result.exitCode, 7) << result.err;
    EXPECT_TRUE(contains(result.err, "vorl: warning: the black sheet data black.prn changed while it was read"))
        << result.err;
}

}  // namespace
