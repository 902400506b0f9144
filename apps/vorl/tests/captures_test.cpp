// Scripted runs of every command through the real program: what the virtual
// printer captured must be, byte for byte, the job the plug-in's own tests
// expect, also when the printer is a slow pipe or a plain file.
#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "tests/support/expected_jobs.h"
#include "apps/vorl/tests/run_vorl.h"

namespace {

using vorl::test::Invocation;
using vorl::test::Result;
using vorl::test::TempDir;
using vorl::test::expected::Bytes;

// The expected jobs that carry a time stamp are built with this value, so it has to match the
// clock the runs are given; a difference of one second would already break the byte comparisons.
// The decode test prints it as 2008-03-15 14:05:09.
const LocalTime kTime{2008, 3, 15, 14, 5, 9, 0};  // SOURCE_DATE_EPOCH of the runs

// The file in 512-byte pieces, as the plug-in reads and sends it.
std::vector<Bytes> pieces(const std::string &path) {
    // The whole file is read first and then cut up, so the sheet builders get a list of pieces
    // rather than one block. The pieces matter because the framing around each of them is part of
    // the expected bytes.
    return vorl::test::expected::filePieces(vorl::test::readBytes(path));
}

// The builder returns the sheet in parts; concat flattens them into the single run of bytes a
// capture holds. The data file is read on each call.
Bytes blackSheet() {
    return vorl::test::expected::concat(
        vorl::test::expected::horizontalSheet(kTime, pieces(VORL_DATA_DIR "/sheets/black.prn")));
}
Bytes colorSheet() {
    return vorl::test::expected::concat(
        vorl::test::expected::horizontalSheet(kTime, pieces(VORL_DATA_DIR "/sheets/color.prn")));
}

// Puts whole jobs one after another in the order given. One capture holds everything a run sent,
// so the order here has to be the order in which the run's pages send their jobs.
Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Appends one "-a" and its text per answer, after the arguments already there: {"run",
// "nozzle-check"} with {"Print", "Finish"} becomes run nozzle-check -a Print -a Finish. The
// answers are used up page by page, so their order is the order of the pages. args is taken by
// value, which leaves the caller's list alone.
std::vector<std::string> withAnswers(std::vector<std::string> args, std::initializer_list<const char *> answers) {
    for (const char *answer : answers) {
        args.push_back("-a");
        args.push_back(answer);
    }
    return args;
}

// One scripted run and what it must leave behind. The title also becomes part of the gtest name,
// so it has to be unique within the suite and made of letters, digits and underscores only.
struct CaptureCase {
    const char *title;
    std::vector<std::string> args;
    int exitCode;
    Bytes job;  // empty: no capture is left
};

// The default capture is named by the command the run starts with.
std::string captureOf(const CaptureCase &c) {
    // Index 0 is "run" and index 1 the command, so a case must keep that order; at() throws when
    // the list is too short. A run that moves on to a second command keeps the first name:
    // CleanHandsOverToHeadCleaning leaves both jobs in vorl-nozzle-check.prn.
    const std::string &command = c.args.at(1);
    // The command can be given by number, title or short name. Spellings not listed here or in the
    // next line fall through to the nozzle check, so a case that uses a new spelling of another
    // command needs it added.
    if (command == "2" || command == "Head Cleaning" || command == "head-cleaning") return "vorl-head-cleaning.prn";
    if (command == "alignment" || command == "head-alignment") return "vorl-head-alignment.prn";
    return "vorl-nozzle-check.prn";
}

// Test names carry the title; gtest prints only that for a failing case.
void PrintTo(const CaptureCase &c, std::ostream *out) { *out << c.title; }

class Captures : public ::testing::TestWithParam<CaptureCase> {};

// Runs the program in a directory of its own, then checks exit code, directory contents, capture
// bytes and the decoder's verdict. An empty expected job turns the test round: the directory must
// then stay empty.
TEST_P(Captures, VirtualPrinterGetsTheExpectedJob) {
    const CaptureCase &c = GetParam();
    TempDir dir;
    const Result result = vorl::test::runVorl({.args = c.args, .cwd = dir.path()});
    // The run is over for this case when the exit code is wrong: the files it left would only add
    // failures that follow from the first, so the test stops here and shows stderr.
    ASSERT_EQ(result.exitCode, c.exitCode) << result.err;
    const std::string capture = captureOf(c);
    // Dropping the last 4 characters removes ".prn": vorl-nozzle-check.prn has 21, the first 17
    // stay, and the listing is vorl-nozzle-check.txt.
    const std::string listing = capture.substr(0, capture.size() - 4) + ".txt";
    if (c.job.empty()) {
        // A run that sent nothing leaves no capture, nor a temporary file.
        EXPECT_EQ(vorl::test::listDir(dir.path()), std::vector<std::string>{}) << result.out;
        EXPECT_NE(result.out.find("nothing was sent; no capture written"), std::string::npos) << result.out;
        return;
    }
    // Compares the complete directory, not just the two names, so a temporary file left behind
    // fails the case as well. The capture comes before its listing, as .prn sorts before .txt.
    EXPECT_EQ(vorl::test::listDir(dir.path()), (std::vector<std::string>{capture, listing}));
    EXPECT_EQ(vorl::test::readBytes(dir / capture), c.job);
    // The decoded listing beside the capture finds nothing wrong.
    EXPECT_NE(vorl::test::readFile(dir / listing).find(", no problems\n"), std::string::npos);
    // The size the program reports must agree with the expected job, for example 139 bytes for a
    // nozzle check alone.
    EXPECT_NE(result.out.find("decoded: " + std::to_string(c.job.size()) + " bytes"), std::string::npos) << result.out;
}

// Answers come as labels, in any case, or as numbers. The number of a radio button is not the
// argument of headCleaningJob: radio=2 expects 2, radio=3 (black only) expects 1, and Start
// without a choice expects 0, as All Colors does. In the alignment, defaults expect 4 everywhere,
// the pickers #1 to #5 expect {1, 2, 3, 6, 7}, and Skip leaves out both the black sheet and its
// setting. The sheets are read when gtest registers the cases, before the first test runs.
INSTANTIATE_TEST_SUITE_P(
    EveryCommand, Captures,
    ::testing::Values(
        CaptureCase{"NozzleCheck", withAnswers({"run", "nozzle-check"}, {"Print", "Finish"}), 0,
                    vorl::test::expected::concat(vorl::test::expected::nozzleCheckJob(kTime))},
        CaptureCase{"CleaningAllColorsByLabel",
                    withAnswers({"run", "head-cleaning"}, {"radio=All Colors; Start", "Finish"}), 0,
                    vorl::test::expected::concat(vorl::test::expected::headCleaningJob(kTime, 0))},
        CaptureCase{"CleaningExceptBlackByIndex", withAnswers({"run", "2"}, {"radio=2;2", "2"}), 0,
                    vorl::test::expected::concat(vorl::test::expected::headCleaningJob(kTime, 2))},
        CaptureCase{"CleaningBlackOnlyAnyCase",
                    withAnswers({"run", "Head Cleaning"}, {"RADIO=black only;start", "finish"}), 0,
                    vorl::test::expected::concat(vorl::test::expected::headCleaningJob(kTime, 1))},
        CaptureCase{"CleanHandsOverToHeadCleaning",
                    withAnswers({"run", "nozzle-check"}, {"Print", "Clean", "radio=3;Start", "Finish"}), 0,
                    join({vorl::test::expected::concat(vorl::test::expected::nozzleCheckJob(kTime)),
                          vorl::test::expected::concat(vorl::test::expected::headCleaningJob(kTime, 1))})},
        CaptureCase{"CleaningHandsBackToNozzleCheck",
                    withAnswers({"run", "head-cleaning"}, {"Start", "Print Nozzle Check Pattern", "Print", "Finish"}),
                    0,
                    join({vorl::test::expected::concat(vorl::test::expected::headCleaningJob(kTime, 0)),
                          vorl::test::expected::concat(vorl::test::expected::nozzleCheckJob(kTime))})},
        // The cleaning is done; only the check it offers was declined.
        CaptureCase{"CleaningDoneItsCheckDeclined",
                    withAnswers({"run", "head-cleaning"}, {"Start", "Print Nozzle Check Pattern", "Cancel"}), 0,
                    vorl::test::expected::concat(vorl::test::expected::headCleaningJob(kTime, 0))},
        CaptureCase{"AlignmentMainPathOnDefaults",
                    {"run", "head-alignment", "--defaults"},
                    0,
                    join({vorl::test::expected::concat(vorl::test::expected::verticalSheet(kTime)),
                          vorl::test::expected::concat(vorl::test::expected::bidSetting({4, 4, 4, 4, 4})), blackSheet(),
                          vorl::test::expected::concat(vorl::test::expected::blackSetting(4)), colorSheet(),
                          vorl::test::expected::concat(vorl::test::expected::colorSetting(4))})},
        CaptureCase{"AlignmentPickersAndSkip",
                    withAnswers({"run", "alignment"}, {"Next >", "Print", "#1=1; #2=2; #3=3; #4=6; #5=7; Next >",
                                                       "Skip >>", "Print", "1=7; Finish"}),
                    0,
                    join({vorl::test::expected::concat(vorl::test::expected::verticalSheet(kTime)),
                          vorl::test::expected::concat(vorl::test::expected::bidSetting({1, 2, 3, 6, 7})), colorSheet(),
                          vorl::test::expected::concat(vorl::test::expected::colorSetting(7))})},
        CaptureCase{"CancelSendsNothing", withAnswers({"run", "nozzle-check"}, {"Cancel"}), 3, Bytes{}}),
    [](const ::testing::TestParamInfo<CaptureCase> &info) { return std::string(info.param.title); });

// The input has an empty line between the two answers; it must not change the job, which is the
// same as with -a Print -a Finish.
TEST(Answers, FromStdinLikeFromOptions) {
    TempDir dir;
    const Result result =
        vorl::test::runVorl({.args = {"run", "nozzle-check"}, .input = "Print\n\nFinish\n", .cwd = dir.path()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(vorl::test::readBytes(dir / "vorl-nozzle-check.prn"),
              vorl::test::expected::concat(vorl::test::expected::nozzleCheckJob(kTime)));
    // Each page and each choice is printed.
    EXPECT_NE(result.out.find("== Nozzle Check, page 1 =="), std::string::npos);
    EXPECT_NE(result.out.find("-> button \"Print\""), std::string::npos);
    EXPECT_NE(result.out.find("-> button \"Finish\""), std::string::npos);
}

// A line of the script answers one page, with the radio choice and the button separated by a
// semicolon. Relative paths work here because the run's working directory is the temporary one.
TEST(Answers, ScriptFileAndOutputFile) {
    TempDir dir;
    {
        // The inner block closes the stream, so the answers are on disk before the program starts
        // to read them.
        std::ofstream script(dir / "answers.txt");
        script << "radio=3;Start\nFinish\n";
    }
    const Result result = vorl::test::runVorl(
        {.args = {"run", "head-cleaning", "--script", "answers.txt", "-o", "job.prn"}, .cwd = dir.path()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(vorl::test::readBytes(dir / "job.prn"),
              vorl::test::expected::concat(vorl::test::expected::headCleaningJob(kTime, 1)));
    // With -o the job goes to the named file alone: unlike a default capture, it gets no .txt
    // listing beside it.
    EXPECT_EQ(vorl::test::listDir(dir.path()), (std::vector<std::string>{"answers.txt", "job.prn"}));
}

// A printer that takes small pieces and makes the program wait (EAGAIN,
// poll, partial writes) still gets exactly the fast printer's bytes.
TEST(SlowPrinter, SmallNonBlockingPipeGetsTheSameBytes) {
    TempDir dir;
    // "-o -" makes stdout the printer. Cancel comes after Print has sent the vertical sheet, so
    // the run ends with exit code 3 although bytes have gone out, and those bytes are what both
    // printers are compared on.
    const std::vector<std::string> args = withAnswers({"run", "alignment", "-o", "-"}, {"Next >", "Print", "Cancel"});
    const Result slow = vorl::test::runVorl({.args = args, .cwd = dir.path(), .slowStdout = true});
    ASSERT_EQ(slow.exitCode, 3) << slow.err;
    const Bytes sheet = vorl::test::expected::concat(vorl::test::expected::verticalSheet(kTime));
    // Equality over all of stdout also shows that no page text got mixed into the job.
    EXPECT_EQ(Bytes(slow.out.begin(), slow.out.end()), sheet);
    // Pages and choices went to stderr, out of the printer's way.
    EXPECT_NE(slow.err.find("-> button \"Print\""), std::string::npos);

    // The comparison run gives its answers by button number and writes to an ordinary file; it has
    // to reach the same exit code and the same sheet.
    const Result fast = vorl::test::runVorl(
        {.args = withAnswers({"run", "alignment", "--capture", "fast.prn"}, {"2", "3", "2"}), .cwd = dir.path()});
    ASSERT_EQ(fast.exitCode, 3) << fast.err;
    EXPECT_EQ(vorl::test::readBytes(dir / "fast.prn"), sheet);
}

// A run whose output cannot be opened or written. The title serves as the test name, with the same
// limits as in CaptureCase.
struct WriteFailure {
    const char *title;
    std::vector<std::string> args;
    // Set for the case that prints to stdout: the pipe has no reader left, so writing fails with
    // EPIPE, errno 32.
    bool closedStdout;
    std::vector<std::string> message;  // every piece must appear on stderr
};

// Test names carry the title; gtest prints only that for a failing case.
void PrintTo(const WriteFailure &c, std::ostream *out) { *out << c.title; }

class WriteFailures : public ::testing::TestWithParam<WriteFailure> {};

// Exit code 4 stands for a failed output, whether opening or writing failed. The checks do not
// stop at the first failure, so one run shows every missing piece of the message.
TEST_P(WriteFailures, EndTheCommandWithTheDeviceTheErrorAndTheCount) {
    const WriteFailure &c = GetParam();
    TempDir dir;
    const Result result = vorl::test::runVorl({.args = c.args, .cwd = dir.path(), .closedStdout = c.closedStdout});
    EXPECT_EQ(result.exitCode, 4) << result.err;
    for (const std::string &piece : c.message) EXPECT_NE(result.err.find(piece), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find("Finished."), std::string::npos);
}

// /dev/full opens normally and refuses each write with ENOSPC, errno 28, which tests failure after
// a successful open. The missing directory fails at the open itself, so that case expects no count
// of bytes.
INSTANTIATE_TEST_SUITE_P(
    Printers, WriteFailures,
    ::testing::Values(WriteFailure{"DevFull",
                                   withAnswers({"run", "nozzle-check", "-o", "/dev/full"}, {"Print", "Finish"}),
                                   false,
                                   {"writing to /dev/full failed", "No space left on device (errno 28)",
                                    "0 bytes reached the printer"}},
                      WriteFailure{
                          "ClosedPipe",
                          withAnswers({"run", "nozzle-check", "-o", "-"}, {"Print", "Finish"}),
                          true,
                          {"writing to stdout failed", "Broken pipe (errno 32)", "0 bytes reached the printer"}},
                      WriteFailure{"MissingDirectory",
                                   withAnswers({"run", "nozzle-check", "-o", "no/such/dir/lp0"}, {"Print", "Finish"}),
                                   false,
                                   {"cannot open no/such/dir/lp0 for writing", "No such file or directory"}}),
    [](const ::testing::TestParamInfo<WriteFailure> &info) { return std::string(info.param.title); });

// The same failures in a language whose locale is not installed (the
// language from LANG alone): each is one sentence of that language, with
// the cause as the system says it, and no English of the outputs' left.
TEST(WriteFailureWords, AreWhollyInTheLanguageOfTheRun) {
    struct Case {
        const char *lang;
        const char *output;
        std::vector<std::string> words;
    };
    // The /dev/full sentences are given in two pieces, split where the system's own text for the
    // cause stands. That text is left out because its language depends on the locales installed;
    // the errno number after it does not.
    const Case cases[] = {
        {"de_DE.UTF-8",
         "no/such/dir/job.prn",
         {"vorl: no/such/dir/job.prn kann nicht zum Schreiben geöffnet werden: "}},
        {"de_DE.UTF-8",
         "/dev/full",
         {"vorl: der Drucker hat die Bytes von Seite 1 des Befehls 1 nicht mehr angenommen: das Schreiben an "
          "/dev/full ist gescheitert: ",
          " (errno 28); 0 Bytes haben den Drucker erreicht\n"}},
        {"ja_JP.UTF-8", "no/such/dir/job.prn", {"vorl: no/such/dir/job.prn を書き込み用に開けません: "}},
        {"ja_JP.UTF-8",
         "/dev/full",
         {"vorl: プリンターがコマンド 1 のページ 1 のバイトを受け取らなくなりました: /dev/full "
          "に書き込めませんでした: ",
          " (errno 28); プリンターに届いたのは 0 バイトです\n"}},
    };
    // A loop rather than a parameterised suite, so each check prints the language, the output and
    // stderr to tell which case failed.
    for (const Case &c : cases) {
        TempDir dir;
        const Result result = vorl::test::runVorl({.args = {"nozzle-check", "-o", c.output},
                                                   .env = {{"LC_ALL", ""}, {"LANGUAGE", ""}, {"LANG", c.lang}},
                                                   .cwd = dir.path()});
        const std::string where = std::string(c.lang) + " " + c.output + ": " + result.err;
        EXPECT_EQ(result.exitCode, 4) << where;
        for (const std::string &word : c.words) EXPECT_NE(result.err.find(word), std::string::npos) << where;
        // These are fragments of the program's English sentences only. The system's cause may
        // remain English, so its words must not be added to this list.
        for (const char *english : {"cannot", "failed", "for writing", "writing to", "bytes reached", "stopped taking"})
            EXPECT_EQ(result.err.find(english), std::string::npos) << english << " in " << where;
    }
}

}  // namespace

namespace {

// decode reads a file or stdin, lists every command, and exits 1 when the
// stream has problems, naming their offsets.
TEST(DecodeCommand, GoodStreamFromStdinDamagedStreamFromAFile) {
    TempDir dir;
    const Bytes job = vorl::test::expected::concat(vorl::test::expected::nozzleCheckJob(kTime));
    // The string is built from the iterators, so zero bytes in the job are kept and do not end it.
    const Result good =
        vorl::test::runVorl({.args = {"decode", "-"}, .input = std::string(job.begin(), job.end()), .cwd = dir.path()});
    EXPECT_EQ(good.exitCode, 0) << good.err;
    // 44 is the offset of the TI command in the intact job; the damaged stream below moves it to
    // 45.
    EXPECT_NE(good.out.find("       44  TI               time stamp: 2008-03-15 14:05:09\n"), std::string::npos)
        << good.out;
    EXPECT_NE(good.out.find("139 bytes, 23 commands, 3 remote blocks (TI JS PP NC VI LD JE), no problems\n"),
              std::string::npos);

    // Keeps 50 bytes, which cuts the job inside the TI data, and puts a stray byte at offset 27,
    // which makes 51. TI moves from 44 to 45; its two letters and two count bytes end at 48, so of
    // the 8 bytes it announces only those at 49 and 50 follow.
    Bytes damaged(job.begin(), job.begin() + 50);
    damaged.insert(damaged.begin() + 27, 0x7F);
    {
        // The unnamed stream is destroyed at the end of the statement, which closes the file
        // before decode opens it.
        std::ofstream(dir / "damaged.prn", std::ios::binary)
            .write(reinterpret_cast<const char *>(damaged.data()), static_cast<std::streamsize>(damaged.size()));
    }
    const Result bad = vorl::test::runVorl({.args = {"decode", "damaged.prn"}, .cwd = dir.path()});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.out.find("problem at offset 27: unknown byte 7F\n"), std::string::npos) << bad.out;
    // Finding this second problem shows that decoding goes on after the unknown byte and that
    // later offsets still count from the start of the file.
    EXPECT_NE(bad.out.find("problem at offset 45: TI count 8 overruns the data: 2 bytes follow\n"), std::string::npos)
        << bad.out;

    // A file that cannot be read gives the same exit code 1 as a damaged stream, but the message
    // is on stderr, while problems in the data are listed on stdout.
    const Result missing = vorl::test::runVorl({.args = {"decode", "none.prn"}, .cwd = dir.path()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("decode none.prn: cannot read the file"), std::string::npos);
}

}  // namespace
