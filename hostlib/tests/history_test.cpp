// The maintenance history: a line per job that no field can break, a reader
// that skips what it cannot read and counts it, appends of two processes at
// once that never mix, and a history that cannot be written as an error the
// caller can warn with.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "hostlib/userfiles/history.h"
#include "tests/support/temp_dir.h"

namespace {

using vorl::host::Error;
using vorl::host::HistoryEntry;
using vorl::host::JobEnd;
using vorl::test::TempDir;

// Takes the history through its whole path: entries are formatted to tab-separated lines, appended
// to a file and read back, with the damage a real file can suffer put in between. The early tests
// work on single lines in memory, the later ones on files in a TempDir of their own, and the last
// on the environment that decides the path. The entry() helper supplies a valid entry, so a test
// states only the fields it cares about. The shared time is in whole seconds because a line stores
// no fractions; otherwise the round trip would not compare equal.
const auto kTime = std::chrono::system_clock::from_time_t(1205589909);  // 2008-03-15 14:05:09 UTC

HistoryEntry entry(std::string command, std::string choices = "") {
    HistoryEntry line;
    line.time = kTime;
    line.host = "vorl";
    line.command = std::move(command);
    line.choices = std::move(choices);
    line.output = "/dev/usb/lp0";
    line.bytes = 1234;
    return line;
}

TEST(History, LineRoundTripsAndNoFieldBreaksIt) {
    HistoryEntry hostile = entry("head-cleaning", "black\tonly\nsecond line\r");
    hostile.output = "/tmp/a\tb";
    hostile.end = JobEnd::stopped;
    hostile.printer = "fifo:/tmp/a\nb";
    const std::string line = vorl::host::formatHistoryLine(hostile);
    EXPECT_EQ(
        line,
        "2008-03-15T14:05:09Z\tvorl\thead-cleaning\tblack only second line \t/tmp/a b\t1234\tstopped\tfifo:/tmp/a "
        "b\n");
    const std::optional<HistoryEntry> read = vorl::host::parseHistoryLine(line.substr(0, line.size() - 1));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->printer, "fifo:/tmp/a b");
    EXPECT_EQ(read->time, kTime);
    EXPECT_EQ(read->choices, "black only second line ");
    EXPECT_EQ(read->bytes, 1234u);
    EXPECT_EQ(read->end, JobEnd::stopped);
    // A field too long is cut, so a line stays within what the reader takes.
    const std::string longLine = vorl::host::formatHistoryLine(entry("clean", std::string(10000, 'x')));
    EXPECT_LT(longLine.size(), vorl::host::kHistoryLineLimit);
}

// Times are read as UTC seconds since the epoch, as timegm reads them: a
// leap day, a day past the month's end and a leap second run on.
TEST(History, TimesAreReadAsUtc) {
    const std::pair<const char *, std::time_t> cases[] = {
        {"1970-01-01T00:00:00Z", 0},          {"2024-02-29T12:34:56Z", 1709210096},
        {"2023-02-30T00:00:00Z", 1677715200}, {"2038-01-19T03:14:07Z", 2147483647},
        {"2026-12-31T23:59:60Z", 1798761600}, {"1678-01-01T00:00:00Z", -9214560000},
        {"2261-12-31T23:59:59Z", 9214646399},
    };
    for (const auto &[time, seconds] : cases) {
        const std::optional<HistoryEntry> read =
            vorl::host::parseHistoryLine(std::string(time) + "\tvorl\tclean\t\t-\t1\tfinished");
        ASSERT_TRUE(read) << time;
        EXPECT_EQ(std::chrono::system_clock::to_time_t(read->time), seconds) << time;
    }
}

TEST(History, BadLinesAreRefused) {
    for (const char *line : {
             "",
             "2008-03-15T14:05:09Z\tvorl\tclean\t\t-\t1\tfinished\tcups:a\textra",  // LEVELS not NAME=N
             "2008-03-15T14:05:09Z\tvorl\tclean\t\t-\t1\tfinished\tcups:a\t",       // empty LEVELS
             "2008-03-15T14:05:09Z\tvorl\tclean\t\t-\t1\tfinished\tcups:a\tBlack=101",
             "2008-03-15T14:05:09Z\tvorl\tclean\t\t-\t1\tfinished\tcups:a\tBlack=4,",
             "2008-03-15T14:05:09Z\tvorl\tclean\t\t-\t1\tfinished\tcups:a\t=4",
             "2008-03-15T14:05:09Z\tvorl\tclean\t\t-\t1\tfinished\tcups:a\tBlack=-1",
             "2008-03-15T14:05:09Z\tvorl\tclean\t\t-\t1\tfinished\tcups:a\tBlack=4\tx",  // ten fields
             "2008-03-15T14:05:09Z\tvorl\tclean\t\t-\t1\tfinished\textra",               // no KIND:NAME
             "2008-03-15T14:05:09Z\tvorl\tclean\t\t-\t1\tfinished\tdevice:",             // no name
             "2008-03-15T14:05:09Z\tvorl\tclean\t\t-\t1",                                // six
             "2008-03-15 14:05:09\tvorl\tclean\t\t-\t1\tfinished",                       // not ISO 8601 UTC
             "2008-13-15T14:05:09Z\tvorl\tclean\t\t-\t1\tfinished",                      // month 13
             "2008-03-15T14:05:09Z\tvorl\tclean\t\t-\t-1\tfinished",                     // not a count
             "2008-03-15T14:05:09Z\tvorl\tclean\t\t-\t99999999999999999999\tfinished",
             "2008-03-15T14:05:09Z\tvorl\tclean\t\t-\t1\tdone",  // unknown end
             "2008-03-15T14:05:09Z\t\tclean\t\t-\t1\tfinished",  // no host
             // Beyond what a time point holds.
             "9999-12-31T23:59:59Z\tvorl\tclean\t\t-\t1\tfinished",
             "2262-04-12T00:00:00Z\tvorl\tclean\t\t-\t1\tfinished",
             "1677-09-21T00:00:00Z\tvorl\tclean\t\t-\t1\tfinished",
             "0000-01-01T00:00:00Z\tvorl\tclean\t\t-\t1\tfinished",
         }) {
        EXPECT_FALSE(vorl::host::parseHistoryLine(line)) << line;
    }
}

// A line from before the printer was kept reads with none; one with an
// empty PRINTER reached no printer.
TEST(History, SevenFieldLinesHaveNoPrinter) {
    const std::optional<HistoryEntry> old =
        vorl::host::parseHistoryLine("2008-03-15T14:05:09Z\tvorl\tclean\t\t/dev/usb/lp0\t1\tfinished");
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->printer);
    const std::optional<HistoryEntry> none =
        vorl::host::parseHistoryLine("2008-03-15T14:05:09Z\tvorl\tclean\t\tjob.prn\t1\tfinished\t");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->printer, "");
}

// The levels before a cleaning follow PRINTER; a line without them keeps
// its eight fields, and names cannot break the field apart.
TEST(History, LevelsFollowThePrinterAndReadBack) {
    HistoryEntry cleaning = entry("clean", "all colors");
    cleaning.printer = "cups:office";
    cleaning.levels = {{"Black", 81}, {"Cyan, light=ish\t", 4}, {"", 50}, {"Yellow", 0}};
    const std::string line = vorl::host::formatHistoryLine(cleaning);
    EXPECT_EQ(line,
              "2008-03-15T14:05:09Z\tvorl\tclean\tall colors\t/dev/usb/lp0\t1234\tfinished\tcups:office\t"
              "Black=81,Cyan  light ish =4,Yellow=0\n");
    const std::optional<HistoryEntry> read = vorl::host::parseHistoryLine(line.substr(0, line.size() - 1));
    ASSERT_TRUE(read);
    const std::vector<vorl::host::SupplyLevel> levels{{"Black", 81}, {"Cyan  light ish ", 4}, {"Yellow", 0}};
    EXPECT_EQ(read->levels, levels);
    EXPECT_EQ(vorl::host::formatHistoryLine(*read), line);
    // Without levels: as before.
    cleaning.levels.clear();
    EXPECT_EQ(vorl::host::formatHistoryLine(cleaning).find("office\n"), line.find("office\t"));
    // A thousand supplies with long names stay within the field.
    for (int i = 0; i < 1000; ++i) cleaning.levels.push_back({std::string(200, 'n'), 50});
    const std::string many = vorl::host::formatHistoryLine(cleaning);
    const std::optional<HistoryEntry> manyRead = vorl::host::parseHistoryLine(many.substr(0, many.size() - 1));
    ASSERT_TRUE(manyRead);
    EXPECT_FALSE(manyRead->levels.empty());
    EXPECT_LT(many.size(), vorl::host::kHistoryLineLimit);
}

TEST(History, ReadSkipsAndCountsWhatItCannotRead) {
    TempDir dir;
    const std::string path = dir / "history";
    std::ofstream(path) << vorl::host::formatHistoryLine(entry("nozzle-check")) << "junk\n\n"
                        << std::string(100000, 'y') << "\n"
                        << vorl::host::formatHistoryLine(entry("clean"));
    Error error;
    const std::optional<vorl::host::History> history = vorl::host::readHistory(path, &error);
    ASSERT_TRUE(history) << error.message;
    ASSERT_EQ(history->entries.size(), 2u);
    EXPECT_EQ(history->entries[0].command, "nozzle-check");
    EXPECT_EQ(history->entries[1].command, "clean");
    EXPECT_EQ(history->skipped, 2u);
    // Numbered as in the file, the empty line counted.
    EXPECT_EQ(history->skippedLines, (std::vector<size_t>{2, 4}));
    EXPECT_TRUE(vorl::host::readHistory(dir / "none", &error)->entries.empty());
}

TEST(History, AppendMakesPrivateDirectoriesAndEndsACutLine) {
    TempDir dir;
    const std::string path = dir / "state/vorl/history";
    Error error;
    ASSERT_TRUE(vorl::host::appendHistory(path, entry("clean"), &error)) << error.message;
    struct stat info {};
    ASSERT_EQ(::stat((dir / "state/vorl").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The fragment has no newline. The next append must end it first, or the new entry would be
    // glued to it and both would be lost; so two entries are read and one line is skipped.
    std::ofstream(path, std::ios::app) << "2008-03-15T14:05:09Z\tvorl\tcle";  // a write cut short
    ASSERT_TRUE(vorl::host::appendHistory(path, entry("nozzle-check"), &error)) << error.message;
    const std::optional<vorl::host::History> history = vorl::host::readHistory(path, &error);
    ASSERT_TRUE(history);
    ASSERT_EQ(history->entries.size(), 2u);
    EXPECT_EQ(history->entries[1].command, "nozzle-check");
    EXPECT_EQ(history->skipped, 1u);
}

TEST(History, TwoProcessesAppendingAtOnceLeaveWholeLines) {
    TempDir dir;
    const std::string path = dir / "history";
    constexpr int kLines = 300;
    pid_t children[2] = {};
    for (int child = 0; child < 2; ++child) {
        children[child] = ::fork();
        ASSERT_GE(children[child], 0);
        // The child must leave through _exit: returning would run the rest of the test in a second
        // process and let its TempDir clean up files still in use. Its exit status is how a failed
        // append reaches the parent.
        if (children[child] == 0) {
            // Long lines, so that a write split in two would show.
            HistoryEntry mine = entry(child == 0 ? "clean" : "nozzle-check", std::string(400, child == 0 ? 'a' : 'b'));
            for (int i = 0; i < kLines; ++i) {
                if (!vorl::host::appendHistory(path, mine, nullptr)) ::_exit(1);
            }
            ::_exit(0);
        }
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    Error error;
    const std::optional<vorl::host::History> history = vorl::host::readHistory(path, &error);
    ASSERT_TRUE(history) << error.message;
    EXPECT_EQ(history->skipped, 0u);
    // Only the totals and the content of the lines are checked, since the order in which the two
    // processes get their turns is not fixed.
    ASSERT_EQ(history->entries.size(), 2u * kLines);
    int cleanings = 0;
    for (const HistoryEntry &e : history->entries) {
        const bool cleaning = e.command == "clean";
        cleanings += cleaning ? 1 : 0;
        EXPECT_EQ(e.choices, std::string(400, cleaning ? 'a' : 'b'));
    }
    EXPECT_EQ(cleanings, kLines);
}

TEST(History, UnwritableHistoryIsAnErrorToWarnWith) {
    TempDir dir;
    // A regular file named "state" makes creating "state/vorl" below it fail with ENOTDIR, even
    // when the tests run as root, which a permission check would not.
    std::ofstream(dir / "state") << "a file where the directory should be";
    Error error;
    EXPECT_FALSE(vorl::host::appendHistory(dir / "state/vorl/history", entry("clean"), &error));
    EXPECT_EQ(error.kind, vorl::host::ErrorKind::input);
    EXPECT_EQ(error.message, "cannot make the directory " + dir / "state/vorl" + ": Not a directory");

    // A symbolic link in the history's place is not followed.
    std::filesystem::create_symlink(dir / "elsewhere", dir / "history");
    EXPECT_FALSE(vorl::host::appendHistory(dir / "history", entry("clean"), &error));
    EXPECT_NE(error.message.find("cannot write the history " + dir / "history"), std::string::npos) << error.message;
    // The link dangles, so following it while creating the history would have made this file.
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));

    EXPECT_FALSE(vorl::host::appendHistory("", entry("clean"), &error));
    EXPECT_EQ(error.message, "no place for the history: HOME is not set");
}

std::vector<std::string> backward(const std::string &path, size_t most = SIZE_MAX) {
    std::vector<std::string> commands;
    Error error;
    EXPECT_TRUE(vorl::host::readHistoryBackward(
        path,
        [&](const HistoryEntry &e) {
            commands.push_back(e.command + "/" + e.choices);
            return commands.size() < most;
        },
        &error))
        << error.message;
    return commands;
}

// Read from the end, the history holds what it holds read from the start,
// newest first, wherever a block's edge falls in a line: before the first
// byte of a line, in its middle, on its line feed; with a line longer than
// a block (and than a line may be), and without a last line feed.
TEST(History, ReadBackwardIsTheHistoryNewestFirst) {
    TempDir dir;
    const std::string path = dir / "history";
    const size_t lineSize = vorl::host::formatHistoryLine(entry("clean", "0")).size();
    for (size_t pad = 0; pad <= lineSize + 1; ++pad) {
        for (const bool lastFeed : {true, false}) {
            {
                std::ofstream file(path, std::ios::trunc);
                file << std::string(pad, 'x') << "\n";  // moves every edge by one byte
                for (int i = 0; i < 300; ++i) {
                    file << vorl::host::formatHistoryLine(entry(i % 2 ? "clean" : "nozzle-check", std::to_string(i)));
                    if (i == 150) file << std::string(3 * vorl::host::kHistoryBlock, 'h') << "\n";
                }
            }
            if (!lastFeed) std::filesystem::resize_file(path, std::filesystem::file_size(path) - 1);
            Error error;
            const std::optional<vorl::host::History> forward = vorl::host::readHistory(path, &error);
            ASSERT_TRUE(forward) << error.message;
            std::vector<std::string> expected;
            for (auto e = forward->entries.rbegin(); e != forward->entries.rend(); ++e)
                expected.push_back(e->command + "/" + e->choices);
            ASSERT_EQ(expected.size(), 300u);
            EXPECT_EQ(backward(path), expected) << "pad " << pad << (lastFeed ? "" : ", no last line feed");
        }
    }
}

TEST(History, ReadBackwardStopsWhereTheVisitorDoes) {
    TempDir dir;
    const std::string path = dir / "history";
    {
        std::ofstream file(path);
        for (int i = 0; i < 1000; ++i) file << vorl::host::formatHistoryLine(entry("clean", std::to_string(i)));
    }
    EXPECT_EQ(backward(path, 2), (std::vector<std::string>{"clean/999", "clean/998"}));
    EXPECT_TRUE(backward(dir / "none").empty());
}

// Not a regular file: refused at once, never waited on.
TEST(History, ReadBackwardRefusesWhatIsNoFile) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    for (const std::string &path : {dir / "fifo", dir.path()}) {
        Error error;
        EXPECT_FALSE(vorl::host::readHistoryBackward(
            path, [](const HistoryEntry &) { return true; }, &error));
        EXPECT_EQ(error.kind, vorl::host::ErrorKind::input);
        EXPECT_NE(error.message.find("not a regular file"), std::string::npos) << error.message;
    }
}

TEST(History, PathFollowsXdgStateHome) {
    ::setenv("HOME", "/home/u", 1);
    ::setenv("XDG_STATE_HOME", "/state", 1);
    EXPECT_EQ(vorl::host::historyPath(), "/state/vorl/history");
    ::setenv("XDG_STATE_HOME", "relative", 1);
    // A relative XDG_STATE_HOME is ignored as if unset; otherwise the history would depend on the
    // directory the program was started in.
    EXPECT_EQ(vorl::host::historyPath(), "/home/u/.local/state/vorl/history");
    ::unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(vorl::host::historyPath(), "/home/u/.local/state/vorl/history");
}

}  // namespace
