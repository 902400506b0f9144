// What a run does to a real printer when things go wrong around it, through
// the program: a stop asked for during a job and between pages, a printer
// that stops taking data or has nobody reading it, a printer in use by
// another run, outputs that must be refused, standard streams that fail, the
// shipped stand-in sheets, and how many writes a job takes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "tests/support/expected_jobs.h"
#include "apps/vorl/tests/run_vorl.h"

namespace {

using vorl::test::Invocation;
using vorl::test::Result;
using vorl::test::TempDir;
using vorl::test::expected::Bytes;
namespace expected = vorl::test::expected;

const LocalTime kTime{2008, 3, 15, 14, 5, 9, 0};

std::vector<std::string> withAnswers(std::vector<std::string> args, std::initializer_list<const char *> answers) {
    for (const char *answer : answers) {
        args.push_back("-a");
        args.push_back(answer);
    }
    return args;
}

bool contains(const std::string &text, const std::string &piece) { return text.find(piece) != std::string::npos; }

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes sheetJob(const char *file) {
    return expected::concat(expected::horizontalSheet(
        kTime, expected::filePieces(vorl::test::readBytes(std::string(VORL_DATA_DIR) + file))));
}

struct Pace {
    std::chrono::milliseconds openAfter{0};       // before the printer opens the FIFO
    std::chrono::milliseconds firstReadAfter{0};  // after it opened, before it reads
    std::chrono::microseconds pause{0};           // after each 4 KiB
};

// The printer side of a FIFO: opens it, reads 4 KiB at a time at the pace
// given, until the writer closes it.
class FifoPrinter {
public:
    FifoPrinter(std::string path, Pace pace) : path_(std::move(path)) {
        if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
        reader_ = std::thread([this, pace] {
            std::this_thread::sleep_for(pace.openAfter);
            const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
            opened_ = true;
            if (fd < 0) return;
            std::this_thread::sleep_for(pace.firstReadAfter);
            const std::chrono::microseconds pause = pace.pause;
            uint8_t piece[4096];
            for (;;) {
                const ssize_t got = ::read(fd, piece, sizeof piece);
                if (got <= 0) break;
                bytes_.insert(bytes_.end(), piece, piece + got);
                std::this_thread::sleep_for(pause);
            }
            ::close(fd);
        });
    }
    ~FifoPrinter() { join(); }

    // What the printer received, once the writer is gone.
    const Bytes &received() {
        join();
        return bytes_;
    }

private:
    void join() {
        if (!reader_.joinable()) return;
        // A run that never opened the FIFO must not leave the reader waiting.
        while (!opened_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const int unblock = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (unblock >= 0) ::close(unblock);
        reader_.join();
    }

    std::string path_;
    std::thread reader_;
    std::atomic<bool> opened_{false};
    Bytes bytes_;
};

const std::vector<std::string> kVerticalThenCancel =
    withAnswers({"run", "head-alignment", "-o", "printer"}, {"Next >", "Print", "Cancel"});
const std::string kAlignmentPage2 = "the job of page 2 of \"Print Head Alignment\"";

// The first Ctrl-C or SIGTERM during a job lets the job finish, then the run
// ends cancelled; the printer got the whole job and nothing after it.
TEST(Stop, FirstRequestFinishesTheJobBeingSent) {
    // A closed terminal or a dropped SSH session (SIGHUP) is a stop request too.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        TempDir dir;
        FifoPrinter printer(dir / "printer", {.pause = std::chrono::microseconds(2000)});
        const Result result = vorl::test::runVorl(
            {.args = kVerticalThenCancel, .cwd = dir.path(), .signals = {{"-> button \"Print\"", signal}}});
        EXPECT_EQ(result.exitCode, 3) << result.err;
        EXPECT_TRUE(std::regex_search(
            result.err,
            std::regex(R"(finishing the job being sent \([0-9.]+ of 1\.0 MB\); press Ctrl-C again to stop at once)")))
            << result.err;
        EXPECT_TRUE(
            contains(result.err, "cancelled: " + kAlignmentPage2 + " was finished and nothing after it was sent"))
            << result.err;
        EXPECT_EQ(printer.received(), expected::concat(expected::verticalSheet(kTime)));
        EXPECT_FALSE(contains(result.out, "page 3")) << result.out;
    }
}

// A second one stops at once: the message names the job and exactly the
// bytes the printer got, and says the printer may need a power cycle.
TEST(Stop, SecondRequestStopsAtOnceAndCountsWhatReachedThePrinter) {
    TempDir dir;
    FifoPrinter printer(dir / "printer", {.pause = std::chrono::microseconds(2000)});
    const Result result = vorl::test::runVorl(
        {.args = kVerticalThenCancel,
         .cwd = dir.path(),
         .signals = {{"-> button \"Print\"", SIGINT}, {"press Ctrl-C again to stop at once", SIGINT}}});
    EXPECT_EQ(result.exitCode, 3) << result.err;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(result.err, match,
                                  std::regex("stopped at once: ([0-9]+) bytes of " + kAlignmentPage2 +
                                             " reached the printer; it may be left inside a command: switch it off "
                                             "and on before the next job")))
        << result.err;
    const Bytes &received = printer.received();
    EXPECT_EQ(std::to_string(received.size()), match[1].str());
    const Bytes job = expected::concat(expected::verticalSheet(kTime));
    ASSERT_LT(received.size(), job.size());
    EXPECT_TRUE(std::equal(received.begin(), received.end(), job.begin()));
}

// Between pages (at a prompt) a Ctrl-C stops at once with nothing sent, and
// the virtual printer leaves no capture.
TEST(Stop, AtAPromptNothingIsSent) {
    TempDir dir;
    const Result result = vorl::test::runVorl({.args = {"run", "nozzle-check"},
                                               .cwd = dir.path(),
                                               .onTerminal = true,
                                               .signals = {{"Button (1-2 or label", SIGINT}}});
    EXPECT_EQ(result.exitCode, 3) << result.out;
    EXPECT_TRUE(contains(result.out, "stopped between pages; nothing was sent")) << result.out;
    EXPECT_EQ(vorl::test::listDir(dir.path()), std::vector<std::string>{});
}

// A printer that takes nothing for a while is announced, and waited for;
// one that nobody reads yet is announced before the first page is sent.
TEST(SlowPrinter, StallAndMissingReaderAreAnnouncedAndWaitedFor) {
    const struct {
        const char *title;
        Pace pace;
        const char *notice;
    } cases[] = {
        {"stall", {.firstReadAfter = std::chrono::milliseconds(11500)}, "the printer has taken no data for 1"},
        {"no reader", {.openAfter = std::chrono::milliseconds(1500)}, "waiting for a program to read printer"},
    };
    for (const auto &c : cases) {
        TempDir dir;
        FifoPrinter printer(dir / "printer", c.pace);
        const Result result = vorl::test::runVorl({.args = kVerticalThenCancel, .cwd = dir.path()});
        EXPECT_EQ(result.exitCode, 3) << c.title << result.err;
        EXPECT_TRUE(contains(result.err, c.notice)) << c.title << result.err;
        EXPECT_EQ(printer.received(), expected::concat(expected::verticalSheet(kTime))) << c.title;
        EXPECT_TRUE(contains(result.out, "Cancelled.")) << c.title;
    }
}

// A device or file another run holds is refused before a byte is written,
// with the holder's pid; the file is left as it was.
TEST(SharedPrinter, OutputInUseIsRefused) {
    TempDir dir;
    {
        std::ofstream job(dir / "job.prn");
        job << "the other run's job";
    }
    const int held = ::open((dir / "job.prn").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const Result result = vorl::test::runVorl(
        {.args = withAnswers({"run", "nozzle-check", "-o", "job.prn"}, {"Print", "Finish"}), .cwd = dir.path()});
    ::close(held);
    EXPECT_EQ(result.exitCode, 4) << result.err;
    EXPECT_TRUE(contains(result.err, "job.prn: the printer is in use by another vorl (pid " +
                                         std::to_string(::getpid()) + "); nothing was sent"))
        << result.err;
    EXPECT_EQ(vorl::test::readFile(dir / "job.prn"), "the other run's job");
    EXPECT_FALSE(contains(result.out, "page 1")) << result.out;
}

struct RefusedOutput {
    const char *title;
    std::vector<std::string> args;
    int exitCode;
    const char *message;
};

void PrintTo(const RefusedOutput &c, std::ostream *out) { *out << c.title; }

class RefusedOutputs : public ::testing::TestWithParam<RefusedOutput> {};

// Each refused before the first page; nothing is created.
TEST_P(RefusedOutputs, BeforeAnyPage) {
    const RefusedOutput &c = GetParam();
    TempDir dir;
    std::filesystem::create_directory(dir / "folder");
    const Result result = vorl::test::runVorl(
        {.args = withAnswers(c.args, {"Print", "Finish"}), .cwd = dir.path(), .fileSizeBytes = 64 << 20});
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_TRUE(contains(result.err, c.message)) << result.err;
    EXPECT_EQ(vorl::test::listDir(dir.path()), std::vector<std::string>{"folder"});
    EXPECT_FALSE(vorl::test::exists("/dev/null.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Captures, RefusedOutputs,
    ::testing::Values(
        RefusedOutput{"CaptureDevNull",
                      {"run", "nozzle-check", "--capture", "/dev/null"},
                      2,
                      "/dev/null is not a regular file; the virtual printer writes only files"},
        RefusedOutput{
            "CaptureDevFull", {"run", "nozzle-check", "--capture", "/dev/full"}, 2, "/dev/full is not a regular file"},
        RefusedOutput{
            "CaptureDirectory", {"run", "nozzle-check", "--capture", "folder"}, 2, "folder is not a regular file"}),
    [](const ::testing::TestParamInfo<RefusedOutput> &info) { return std::string(info.param.title); });

// The output, capture or listing that is a resource would feed the plug-in
// what it writes: refused, the file untouched.
TEST(SharedFolder, OutputThatIsAResourceIsRefused) {
    const struct {
        const char *sheet;
        std::vector<std::string> output;
    } cases[] = {
        {"s.prn", {"-o", "s.prn"}},
        {"s.prn", {"--capture", "s.prn"}},
        {"s.txt", {"--capture", "s.prn"}},  // the listing would be the sheet
    };
    for (const auto &c : cases) {
        TempDir dir;
        std::filesystem::copy_file(VORL_DATA_DIR "/sheets/black.prn", dir / c.sheet);
        std::vector<std::string> args = {"--sheet-black", c.sheet, "run", "head-alignment", "--defaults"};
        args.insert(args.end(), c.output.begin(), c.output.end());
        // Were it not refused, the plug-in would read what it appends, without end.
        const Result result = vorl::test::runVorl({.args = args, .cwd = dir.path(), .fileSizeBytes = 64 << 20});
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_TRUE(contains(result.err, std::string(c.sheet) + " is the same file as the black sheet data"))
            << result.err;
        EXPECT_EQ(vorl::test::readBytes(dir / c.sheet), vorl::test::readBytes(VORL_DATA_DIR "/sheets/black.prn"));
        EXPECT_EQ(vorl::test::listDir(dir.path()), std::vector<std::string>{c.sheet});
    }
}

// A capture path that is a symlink is replaced, never written through, and
// a capture named .txt keeps its listing apart.
TEST(SharedFolder, CaptureIsNeverWrittenThroughALinkNorOverwrittenByItsListing) {
    TempDir dir;
    {
        std::ofstream target(dir / "target");
        target << "keep";
    }
    std::filesystem::create_symlink(dir / "target", dir / "link.prn");
    const Bytes job = expected::concat(expected::nozzleCheckJob(kTime));
    for (const char *capture : {"link.prn", "cap.txt"}) {
        const Result result = vorl::test::runVorl(
            {.args = withAnswers({"run", "nozzle-check", "--capture", capture}, {"Print", "Finish"}),
             .cwd = dir.path()});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(vorl::test::readBytes(dir / capture), job) << capture;
    }
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "link.prn"));
    EXPECT_EQ(vorl::test::readFile(dir / "target"), "keep");
    EXPECT_TRUE(contains(vorl::test::readFile(dir / "cap.listing.txt"), ", no problems\n"));
    EXPECT_EQ(vorl::test::listDir(dir.path()),
              (std::vector<std::string>{"cap.listing.txt", "cap.txt", "link.prn", "link.txt", "target"}));
}

// Standard output as the printer, wherever the choice came from: it holds
// the printer's bytes and nothing else; the pages go to stderr.
TEST(Outputs, StandardOutputFromAnySourceCarriesOnlyTheJob) {
    TempDir dir;
    const std::string config = dir / "config";
    ASSERT_EQ(::mkdir(config.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((config + "/vorl").c_str(), 0700), 0);
    std::ofstream(config + "/vorl/config", std::ios::binary) << "printer = -\n";
    const Bytes job = expected::concat(expected::nozzleCheckJob(kTime));
    const struct {
        const char *source;
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> env;
    } cases[] = {
        {"-o", {"run", "nozzle-check", "-o", "-", "-a", "Print", "--defaults"}, {}},
        {"VORL_PRINTER", {"run", "nozzle-check", "-a", "Print", "--defaults"}, {{"VORL_PRINTER", "-"}}},
        {"config", {"run", "nozzle-check", "-a", "Print", "--defaults"}, {{"XDG_CONFIG_HOME", config}}},
    };
    for (const auto &c : cases) {
        const Result result = vorl::test::runVorl({.args = c.args, .env = c.env, .cwd = dir.path()});
        ASSERT_EQ(result.exitCode, 0) << c.source << ": " << result.err;
        EXPECT_TRUE(Bytes(result.out.begin(), result.out.end()) == job)
            << c.source << ": " << result.out.size() << " bytes on stdout";
        EXPECT_TRUE(contains(result.err, "Buttons:")) << c.source << ": " << result.err;
    }
}

// Printer bytes never go to a terminal.
TEST(Outputs, StdoutOnATerminalIsRefused) {
    TempDir dir;
    const Result result =
        vorl::test::runVorl({.args = withAnswers({"run", "nozzle-check", "-o", "-"}, {"Print", "Finish"}),
                             .cwd = dir.path(),
                             .onTerminal = true});
    EXPECT_EQ(result.exitCode, 2) << result.out;
    EXPECT_TRUE(contains(result.out, "-o - would write printer bytes to the terminal")) << result.out;
    // A printer takes the bytes as they are only through a raw job.
    EXPECT_TRUE(contains(result.out, "| lp -o raw)")) << result.out;
    EXPECT_FALSE(contains(result.out,
                          "\x1b"
                          "(R"))
        << result.out;
}

struct OwnOutputCase {
    const char *title;
    std::vector<std::string> args;
    std::string stdoutPath;
    bool noStdout;
    const char *message;
};

void PrintTo(const OwnOutputCase &c, std::ostream *out) { *out << c.title; }

class OwnOutput : public ::testing::TestWithParam<OwnOutputCase> {};

// A full or closed standard output is a failure with its own status, never 0.
TEST_P(OwnOutput, FailureIsReported) {
    const OwnOutputCase &c = GetParam();
    TempDir dir;
    {
        std::ofstream capture(dir / "cap.prn", std::ios::binary);
        const Bytes job = expected::concat(expected::nozzleCheckJob(kTime));
        capture.write(reinterpret_cast<const char *>(job.data()), std::ssize(job));
    }
    const Result result =
        vorl::test::runVorl({.args = c.args, .cwd = dir.path(), .stdoutPath = c.stdoutPath, .noStdout = c.noStdout});
    EXPECT_EQ(result.exitCode, 8) << result.err;
    EXPECT_TRUE(contains(result.err, c.message)) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Streams, OwnOutput,
    ::testing::Values(
        OwnOutputCase{"ListFull", {"list"}, "/dev/full", false, "cannot write standard output"},
        OwnOutputCase{"DecodeFull", {"decode", "cap.prn"}, "/dev/full", false, "cannot write standard output"},
        OwnOutputCase{"CheckFull",
                      {"catalogue", "check", VORL_DATA_DIR "/vorl.cat"},
                      "/dev/full",
                      false,
                      "cannot write standard output"},
        OwnOutputCase{"TemplateFull", {"catalogue", "template"}, "/dev/full", false, "cannot write standard output"},
        OwnOutputCase{"RunClosed", withAnswers({"run", "nozzle-check"}, {"Print", "Finish"}), "", true,
                      "standard output is closed: pages and messages would be lost; nothing was sent"}),
    [](const ::testing::TestParamInfo<OwnOutputCase> &info) { return std::string(info.param.title); });

struct StandInCase {
    const char *title;
    std::vector<std::string> sheets;  // the sheet options
    std::vector<std::string> answers;
    int exitCode;
    Bytes job;
};

void PrintTo(const StandInCase &c, std::ostream *out) { *out << c.title; }

class StandIn : public ::testing::TestWithParam<StandInCase> {};

// On a printer (here a pipe) the shipped stand-in sheets are never sent: the
// vertical alignment runs, the horizontal ones are skipped whatever the
// answers, however the black print page is reached.
TEST_P(StandIn, NeverReachesAPrinter) {
    const StandInCase &c = GetParam();
    TempDir dir;
    Bytes own(5000);
    for (size_t i = 0; i < own.size(); ++i) own[i] = static_cast<uint8_t>(i * 7);
    std::ofstream(dir / "own.prn", std::ios::binary).write(reinterpret_cast<const char *>(own.data()), std::ssize(own));
    std::vector<std::string> args = c.sheets;
    args.insert(args.end(), {"run", "head-alignment", "-o", "-"});
    for (const std::string &answer : c.answers) args.insert(args.end(), {"-a", answer});
    if (c.answers.empty()) args.push_back("--defaults");
    const Result result = vorl::test::runVorl({.args = args, .cwd = dir.path()});
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_TRUE(Bytes(result.out.begin(), result.out.end()) == c.job) << result.err;
    if (c.exitCode == 3) {
        EXPECT_TRUE(contains(result.err, "is the shipped stand-in")) << result.err;
        EXPECT_TRUE(contains(result.err, "skipping the black horizontal alignment")) << result.err;
        EXPECT_TRUE(contains(result.err, "Ended before the horizontal alignments")) << result.err;
    }
}

Bytes vertical() { return expected::concat(expected::verticalSheet(kTime)); }
Bytes bid() { return expected::concat(expected::bidSetting({4, 4, 4, 4, 4})); }

INSTANTIATE_TEST_SUITE_P(
    Sheets, StandIn,
    ::testing::Values(StandInCase{"DefaultsShippedSheets", {}, {}, 3, join({vertical(), bid()})},
                      StandInCase{"OnlyColorIsStandIn", {"--sheet-black", "own.prn"}, {}, 3, join({vertical(), bid()})},
                      StandInCase{"VerticalSkipped", {}, {"Next >", "Skip >>"}, 3, Bytes{}},
                      StandInCase{"AfterRealignment",
                                  {},
                                  {"Next >", "Print", "Realignment", "Print", "Next >"},
                                  3,
                                  join({vertical(), bid(), vertical(), bid()})},
                      // A script written for the virtual printer fits a printer too.
                      StandInCase{"FullScriptAnswersLeftOver",
                                  {},
                                  {"Next >", "Print", "Next >", "Print", "Next >", "Print", "Finish"},
                                  3,
                                  join({vertical(), bid()})}),
    [](const ::testing::TestParamInfo<StandInCase> &info) { return std::string(info.param.title); });

// With the printer's own data for both sheets everything is sent; a file
// output with the stand-ins gets them, and a warning not to print it.
TEST(StandIn, OwnSheetsAreSentAndAFileIsWarnedAbout) {
    TempDir dir;
    const Result file =
        vorl::test::runVorl({.args = {"run", "head-alignment", "--defaults", "-o", "job.prn"}, .cwd = dir.path()});
    EXPECT_EQ(file.exitCode, 0) << file.err;
    EXPECT_TRUE(contains(file.out,
                         "warning: the horizontal alignment sheets in this file carry the shipped stand-in "
                         "data; do not send the file to a printer"))
        << file.out;
    const Bytes whole =
        join({vertical(), bid(), sheetJob("/sheets/black.prn"), expected::concat(expected::blackSetting(4)),
              sheetJob("/sheets/color.prn"), expected::concat(expected::colorSetting(4))});
    EXPECT_TRUE(vorl::test::readBytes(dir / "job.prn") == whole);

    Bytes own(3000, 0x5A);
    std::ofstream(dir / "own.prn", std::ios::binary).write(reinterpret_cast<const char *>(own.data()), std::ssize(own));
    const Result printer = vorl::test::runVorl({.args = {"--sheet-black", "own.prn", "--sheet-color", "own.prn", "run",
                                                         "head-alignment", "--defaults", "-o", "-"},
                                                .cwd = dir.path()});
    EXPECT_EQ(printer.exitCode, 0) << printer.err;
    EXPECT_FALSE(contains(printer.err, "stand-in")) << printer.err;
    const Bytes ownSheet = expected::concat(expected::horizontalSheet(kTime, expected::filePieces(own)));
    EXPECT_TRUE(Bytes(printer.out.begin(), printer.out.end()) ==
                join({vertical(), bid(), ownSheet, expected::concat(expected::blackSetting(4)), ownSheet,
                      expected::concat(expected::colorSetting(4))}));
}

// The output is named before the first page, and what reached it after the last.
// A file output is replaced only when bytes are sent: a run cancelled on the
// first page, or one whose script is refused, keeps the file as it was.
TEST(Outputs, AFileIsKeptWhenNothingIsSent) {
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"run", "nozzle-check", "-o", "keep.prn"},
          std::vector<std::string>{"run", "nozzle-check", "-o", "keep.prn", "-a", "Prnt"}}) {
        TempDir dir;
        { std::ofstream(dir / "keep.prn") << "precious\n"; }
        const Result result = vorl::test::runVorl({.args = args, .input = "q\n", .cwd = dir.path()});
        EXPECT_NE(result.exitCode, 0) << result.err;
        EXPECT_EQ(vorl::test::readFile(dir / "keep.prn"), "precious\n") << result.out << result.err;
        EXPECT_EQ(vorl::test::listDir(dir.path()), std::vector<std::string>{"keep.prn"});
    }
}

TEST(Outputs, NamedUpFrontAndCountedAtTheEnd) {
    TempDir dir;
    const std::vector<std::string> answers = {"-a", "Print", "-a", "Finish"};
    const struct {
        std::vector<std::string> output;
        const char *first;
        const char *last;
        const char *note;
    } cases[] = {
        {{},
         "output: virtual printer \u2014 nothing reaches a printer (use -o /dev/usb/lp0 or --queue NAME)",
         "virtual printer: 139 bytes in 1 write, captured in vorl-nozzle-check.prn",
         ""},
        {{"-o", "/dev/null"},
         "output: /dev/null \u2014 it discards what it receives: nothing reaches a printer",
         "sent: 139 bytes reached /dev/null in 1 write",
         ""},
        {{"-o", "lp0"},
         "output: the file lp0 \u2014 nothing reaches a printer until it is sent",
         "sent: 139 bytes reached lp0 in 1 write",
         "vorl: note: -o lp0 is not a device: the job goes into a file named lp0 in "},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = {"run", "nozzle-check"};
        args.insert(args.end(), c.output.begin(), c.output.end());
        args.insert(args.end(), answers.begin(), answers.end());
        const Result result = vorl::test::runVorl({.args = args, .cwd = dir.path()});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out.find(c.first), 0u) << result.out;
        EXPECT_TRUE(contains(result.out, c.last)) << result.out;
        EXPECT_TRUE(contains(result.err, c.note)) << result.err;
    }
}

// Each job takes at most two writes per 64 KiB it holds, not one per write
// of the plug-in (an alignment with 1 MiB sheets is thousands of those).
TEST(Outputs, WritesPerJobAreBounded) {
    TempDir dir;
    Bytes sheet(1 << 20);
    for (size_t i = 0; i < sheet.size(); ++i) sheet[i] = static_cast<uint8_t>(i % 251);
    std::ofstream(dir / "big.prn", std::ios::binary)
        .write(reinterpret_cast<const char *>(sheet.data()), std::ssize(sheet));
    const Result result = vorl::test::runVorl(
        {.args = {"--sheet-black", "big.prn", "--sheet-color", "big.prn", "run", "head-alignment", "--defaults"},
         .cwd = dir.path()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Bytes bigSheet = expected::concat(expected::horizontalSheet(kTime, expected::filePieces(sheet)));
    const std::vector<Bytes> jobs = {vertical(), bid(),
                                     bigSheet,   expected::concat(expected::blackSetting(4)),
                                     bigSheet,   expected::concat(expected::colorSetting(4))};
    size_t bytes = 0;
    size_t bound = 0;
    for (const Bytes &job : jobs) {
        bytes += job.size();
        bound += 2 * ((job.size() + 65535) / 65536);
    }
    std::smatch match;
    ASSERT_TRUE(std::regex_search(result.out, match, std::regex("virtual printer: ([0-9]+) bytes in ([0-9]+) writes")))
        << result.out;
    EXPECT_EQ(match[1].str(), std::to_string(bytes));
    EXPECT_LE(std::stoul(match[2].str()), bound);
    EXPECT_TRUE(vorl::test::readBytes(dir / "vorl-head-alignment.prn") ==
                join({jobs[0], jobs[1], jobs[2], jobs[3], jobs[4], jobs[5]}));
}

// The one-shot maintenance commands (clean, nozzle-check, alignment-sheet,
// set-alignment) keep the same rules as a wizard run.

void writeText(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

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
        writeText(dir / c.sheet, data);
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
    const Result virtualPrinter = vorl::test::runVorl({.args = {"nozzle-check", "--virtual"}, .cwd = dir.path()});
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

    // /dev/null is no printer: it is named as the device that discards.
    const Result discard = vorl::test::runVorl({.args = {"nozzle-check", "-o", "/dev/null"}, .cwd = dir.path()});
    ASSERT_EQ(discard.exitCode, 0) << discard.err;
    EXPECT_EQ(discard.out,
              "output: /dev/null \u2014 it discards what it receives: nothing reaches a printer\n"
              "Sending nozzle check pattern to /dev/null, which discards what it receives\n"
              "Sent 139 bytes.\n");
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
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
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
    writeText(dir / "empty.prn", "");
    writeText(dir / "color.prn", "THE PRINTER'S OWN COLOR SHEET DATA");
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

// The stand-in rule needs no printer: a pass it refuses is refused before
// the output is opened, so a FIFO nobody reads is neither waited for nor
// announced.
TEST(MaintenanceCommands, StandInIsRefusedBeforeTheOutputIsOpened) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    for (const std::vector<std::string> &command :
         std::vector<std::vector<std::string>>{{"set-alignment", "2", "5"}, {"alignment-sheet", "3"}}) {
        std::vector<std::string> args = command;
        args.insert(args.end(), {"-o", "fifo"});
        const auto start = std::chrono::steady_clock::now();
        const Result result = vorl::test::runVorl({.args = args, .cwd = dir.path()});
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << command[0];
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_TRUE(contains(result.err, "is the shipped stand-in, which aligns nothing: nothing was sent"))
            << result.err;
        EXPECT_FALSE(contains(result.err, "waiting for a program")) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

}  // namespace

namespace {}  // namespace

// An unplugged printer has no device node: every command refuses the path
// before the first page, says what to check, and leaves nothing under /dev.
TEST(Outputs, AMissingPrinterIsNeverCreatedUnderDev) {
    const TempDir dev("/dev/shm");  // a directory under /dev a test may write to
    ASSERT_EQ(::mkdir((dev.path() + "/usb").c_str(), 0755), 0);
    const std::string node = dev.path() + "/usb/lp1";
    TempDir dir;
    std::vector<std::vector<std::string>> commands = {
        {"nozzle-check", "-o", node},
        {"clean", "black", "-o", node},
        {"run", "nozzle-check", "-o", node, "-a", "Print", "-a", "Finish"},
        {"run", "head-cleaning", "-o", node},
    };
    // The web wizard refuses it before it listens.
    if (VORL_WITH_SERVE) commands.push_back({"serve", "--listen", "127.0.0.1:0", "-o", node});
    for (const std::vector<std::string> &args : commands) {
        const Result result = vorl::test::runVorl({.args = args, .cwd = dir.path()});
        EXPECT_EQ(result.exitCode, 4) << args[0] << result.err;
        EXPECT_TRUE(contains(result.err, "no printer at " + node)) << result.err;
        EXPECT_TRUE(contains(result.err, "ls /dev/usb")) << result.err;
        EXPECT_FALSE(contains(result.out, "Sent")) << result.out;
        EXPECT_FALSE(contains(result.out, "==")) << result.out;  // no page shown
        EXPECT_FALSE(vorl::test::exists(node)) << args[0];
    }
}

// A one-shot with -o - and a closed standard output sends nothing and says
// so, instead of reporting bytes sent into nothing.
TEST(MaintenanceCommands, AClosedStandardOutputIsRefusedBeforeTheFirstByte) {
    TempDir dir;
    const Result result = vorl::test::runVorl({.args = {"clean", "-o", "-"}, .cwd = dir.path(), .noStdout = true});
    EXPECT_EQ(result.exitCode, 4) << result.err;
    EXPECT_TRUE(contains(result.err, "standard output is closed: nothing was sent")) << result.err;
    EXPECT_FALSE(contains(result.err, "Sent")) << result.err;
}

// The web wizard refuses an output that is one of its resources before it
// listens, as every other command does: the sheet would be emptied when a
// wizard starts and overwritten by its job.
TEST(Outputs, TheWebWizardRefusesAnOutputThatIsAResource) {
    if (!VORL_WITH_SERVE) GTEST_SKIP() << "built without the web wizard";
    TempDir dir;
    std::ofstream(dir / "s.prn") << "sheet data";
    for (const char *option : {"-o", "--capture"}) {
        const Result result = vorl::test::runVorl(
            {.args = {"--sheet-black", "s.prn", "serve", "--listen", "127.0.0.1:0", option, "s.prn"},
             .cwd = dir.path()});
        EXPECT_EQ(result.exitCode, 2) << option << result.err;
        EXPECT_TRUE(contains(result.err, "is the same file as the black sheet data")) << result.err;
        EXPECT_FALSE(contains(result.out, "vorl serve: open")) << result.out;
        EXPECT_EQ(vorl::test::readFile(dir / "s.prn"), "sheet data");
    }
}

// A one-shot sends at once: with no printer chosen anywhere it refuses and
// says how to choose; a default printer from the environment or the config
// file gets exactly the job, and the announcement says where it came from.
TEST(MaintenanceCommands, NeedAPrinterAndTakeTheDefault) {
    TempDir dir;
    const Result none = vorl::test::runVorl({.args = {"clean", "black"}, .cwd = dir.path()});
    EXPECT_EQ(none.exitCode, 2) << none.err;
    EXPECT_TRUE(contains(none.err, "no printer is chosen")) << none.err;
    EXPECT_TRUE(contains(none.err, "vorl config printer")) << none.err;
    EXPECT_TRUE(contains(none.err, "--virtual")) << none.err;
    EXPECT_EQ(vorl::test::listDir(dir.path()), std::vector<std::string>{});

    const Bytes cleaning = expected::concat(expected::headCleaningJob(kTime, 1));
    const std::string config = dir / "config";
    ASSERT_EQ(::mkdir(config.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((config + "/vorl").c_str(), 0700), 0);
    writeText(config + "/vorl/config", "# the printer in the office\nprinter = " + (dir / "from-config.prn") + "\n");
    const struct {
        std::vector<std::pair<std::string, std::string>> env;
        const char *file;
        const char *origin;
    } cases[] = {
        {{{"XDG_CONFIG_HOME", config}}, "from-config.prn", "the default from "},
        {{{"XDG_CONFIG_HOME", config}, {"VORL_PRINTER", dir / "from-env.prn"}},
         "from-env.prn",
         "the default from VORL_PRINTER"},
    };
    for (const auto &c : cases) {
        const Result result = vorl::test::runVorl({.args = {"clean", "black"}, .env = c.env, .cwd = dir.path()});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_TRUE(contains(result.out, c.origin)) << result.out;
        EXPECT_TRUE(vorl::test::readBytes(dir / c.file) == cleaning) << c.file;
    }

    // A bad line in the config file: FILE:LINE and why, nothing sent.
    writeText(config + "/vorl/config", "printer = /dev/usb/lp0\ncolour = yes\n");
    const Result bad =
        vorl::test::runVorl({.args = {"clean"}, .env = {{"XDG_CONFIG_HOME", config}}, .cwd = dir.path()});
    EXPECT_EQ(bad.exitCode, 2) << bad.err;
    EXPECT_TRUE(contains(bad.err, config + "/vorl/config:2:")) << bad.err;
}
