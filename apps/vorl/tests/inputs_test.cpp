// What the program reads: resources must be regular files (a device, FIFO,
// pipe or directory is refused at once with the reason, and so is a picture
// that cannot be shown, before anything is sent); scripts, answers and the
// inputs of decode and catalogue check are read within stated limits; an
// output is never one of the resources; a resource that changes while it is
// read is reported with its own exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "apps/vorl/tests/run_vorl.h"

namespace {

using vorl::test::Invocation;
using vorl::test::Result;
using vorl::test::TempDir;

// Every probe here could run away (the catalogue /dev/zero was read for
// ever, an output appended to its own sheet filled the disk): bounded in
// time, memory and file size.
Invocation bounded(Invocation invocation) {
    invocation.cpuSeconds = 60;
    invocation.addressSpaceBytes = 512ULL << 20;
    invocation.fileSizeBytes = 64ULL << 20;
    return invocation;
}

void write(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string le32(uint32_t value) {
    return {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
            static_cast<char>(value >> 24)};
}

// A 24-bit BMP header of the given size, then pixelBytes bytes of pixels.
std::string bmp(uint32_t width, uint32_t height, size_t pixelBytes) {
    std::string out = "BM" + le32(static_cast<uint32_t>(54 + pixelBytes)) + le32(0) + le32(54) + le32(40) +
                      le32(width) + le32(height) + std::string("\x01\x00\x18\x00", 4) + le32(0) +
                      le32(static_cast<uint32_t>(pixelBytes)) + le32(2835) + le32(2835) + le32(0) + le32(0);
    return out + std::string(pixelBytes, '\x7f');
}

// The files the cases name, in the directory they run in.
void makeFixtures(const TempDir &dir) {
    ::mkdir((dir / "dir").c_str(), 0755);
    ::mkfifo((dir / "fifo").c_str(), 0600);  // nobody ever writes it
    write(dir / "huge-height.bmp", bmp(4, 0x80000000u, 64));
    write(dir / "cut-short.bmp", bmp(64, 64, 100));
    write(dir / "long-line.txt", "Print\n" + std::string(20 * 1024, 'a') + "\n");
    // Sparse: sizes over the limits that cost no disk.
    std::ofstream(dir / "huge.prn").close();
    ::truncate((dir / "huge.prn").c_str(), 300LL << 20);
    std::ofstream(dir / "50MB-line.txt").close();
    ::truncate((dir / "50MB-line.txt").c_str(), 50'000'000);
}

struct InputCase {
    const char *title;
    std::vector<std::string> args;
    int exitCode;
    std::string message;  // the whole line on stderr
    std::string input = "";
    std::string stdinPath = "";
};

void PrintTo(const InputCase &c, std::ostream *out) { *out << c.title; }

class Inputs : public ::testing::TestWithParam<InputCase> {};

// One line saying what and why, the documented status, nothing sent, and
// the memory of the refusal bounded by the limit rather than the input.
TEST_P(Inputs, AreRefusedWithTheReasonAndNothingIsSent) {
    const InputCase &c = GetParam();
    TempDir dir;
    makeFixtures(dir);
    const Result result =
        vorl::test::runVorl(bounded({.args = c.args, .input = c.input, .cwd = dir.path(), .stdinPath = c.stdinPath}));
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_EQ(result.err, c.message + "\n");
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(vorl::test::exists(dir / "vorl-capture.prn"));
    // A refusal holds about the limit it names (16 MiB at most here, with
    // the allocator's and the sanitizer's overhead), never the input: read
    // whole, /dev/zero or /dev/urandom as answers or catalogue took gigabytes.
    const Result small = vorl::test::runVorl({.args = {"decode", "-"}, .input = "\x1b@", .cwd = dir.path()});
    EXPECT_LT(result.peakRssKiB, small.peakRssKiB + 128 * 1024) << "peak RSS, KiB";
}

INSTANTIATE_TEST_SUITE_P(
    NotFiles, Inputs,
    ::testing::Values(
        InputCase{"DecodeDirectory", {"decode", "dir"}, 1, "vorl: decode dir: cannot read the file: Is a directory"},
        InputCase{"DecodeMissing",
                  {"decode", "none.prn"},
                  1,
                  "vorl: decode none.prn: cannot read the file: No such file or directory"},
        InputCase{"CatalogueCheckDirectory",
                  {"catalogue", "check", "dir"},
                  2,
                  "vorl: error: dir: cannot read the file: Is a directory"},
        InputCase{"ScriptDirectory",
                  {"run", "nozzle-check", "--script", "dir"},
                  2,
                  "vorl: --script dir: cannot read the file: Is a directory"},
        InputCase{"CatalogueDirectory",
                  {"--catalogue", "dir", "list"},
                  2,
                  "vorl: --catalogue dir: cannot read the file: Is a directory"},
        InputCase{"CatalogueDevice",
                  {"--catalogue", "/dev/zero", "list"},
                  2,
                  "vorl: --catalogue /dev/zero: a character device, not a regular file"},
        InputCase{"SheetDevice",
                  {"--sheet-black", "/dev/urandom", "run", "head-alignment", "--defaults"},
                  2,
                  "vorl: --sheet-black /dev/urandom: a character device, not a regular file"},
        InputCase{"SheetFifoWithoutWriter",
                  {"--sheet-color", "fifo", "run", "head-alignment", "--defaults"},
                  2,
                  "vorl: --sheet-color fifo: a pipe, not a regular file; its data can be read only once: save it to "
                  "a file first and name that file"},
        // As `--sheet-black <(cat black.prn)` hands it over.
        InputCase{"SheetThroughAPipe",
                  {"--sheet-black", "/dev/stdin", "run", "head-alignment", "--defaults"},
                  2,
                  "vorl: --sheet-black /dev/stdin: a pipe, not a regular file; its data can be read only once: save "
                  "it to a file first and name that file",
                  "sheet data"},
        InputCase{"PictureOfHeightMinus2To31",
                  {"--sample-good", "huge-height.bmp", "run", "nozzle-check", "-a", "Print", "-a", "Finish"},
                  2,
                  "vorl: --sample-good huge-height.bmp: not a picture that can be shown: BMP size out of range"},
        InputCase{"PictureCutShort",
                  {"--sample-clean", "cut-short.bmp", "run", "nozzle-check", "-a", "Print", "-a", "Finish"},
                  2,
                  "vorl: --sample-clean cut-short.bmp: not a picture that can be shown: BMP file is cut short"},
        InputCase{"PictureDirectory",
                  {"--sample-good", "dir", "run", "nozzle-check", "-a", "Print", "-a", "Finish"},
                  2,
                  "vorl: --sample-good dir: cannot read the file: Is a directory"}),
    [](const ::testing::TestParamInfo<InputCase> &info) { return std::string(info.param.title); });

INSTANTIATE_TEST_SUITE_P(
    OverLimits, Inputs,
    ::testing::Values(InputCase{"ScriptFromUrandom",
                                {"run", "nozzle-check", "--script", "/dev/urandom"},
                                2,
                                "vorl: --script /dev/urandom: larger than the limit of 1 MiB"},
                      InputCase{"EndlessAnswerOnStdin",
                                {"run", "nozzle-check"},
                                2,
                                "vorl: the answers on stdin: larger than the limit of 1 MiB",
                                "",
                                "/dev/zero"},
                      InputCase{"FiftyMegabyteAnswerLine",
                                {"run", "nozzle-check", "--script", "50MB-line.txt"},
                                2,
                                "vorl: --script 50MB-line.txt: larger than the limit of 1 MiB"},
                      InputCase{"LongLineInScript",
                                {"run", "nozzle-check", "--script", "long-line.txt"},
                                2,
                                "vorl: --script long-line.txt: line 2 is longer than the limit of 16 KiB"},
                      InputCase{"LongAnswerOption",
                                {"run", "nozzle-check", "-a", std::string(20 * 1024, 'a')},
                                2,
                                "vorl: answer 1 is longer than the limit of 16 KiB"},
                      InputCase{"CatalogueCheckOfDevZero",
                                {"catalogue", "check", "/dev/zero"},
                                2,
                                "vorl: error: /dev/zero: larger than the limit of 16 MiB"},
                      // The text listing is streamed in constant memory; the JSON one is built whole.
                      InputCase{"DecodeAsJsonOfAHugeFile",
                                {"decode", "--json", "huge.prn"},
                                1,
                                "vorl: decode huge.prn: larger than the limit of 256 MiB"}),
    [](const ::testing::TestParamInfo<InputCase> &info) { return std::string(info.param.title); });

// An output that is one of the resources would make the plug-in read what
// it writes: refused before any page, under any name, and the resource is
// left as it was.
TEST(OutputNotResource, IsRefusedBeforeAnyPage) {
    const std::string sheet = vorl::test::readFile(VORL_DATA_DIR "/sheets/black.prn");
    const std::string catalogue = vorl::test::readFile(VORL_DATA_DIR "/vorl.cat");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--sheet-black", "s.prn", "run", "head-alignment", "--defaults", "-o", "s.prn"},
         "the output s.prn is the same file as the black sheet data s.prn (slot 2)"},
        {{"--catalogue", "c.cat", "run", "nozzle-check", "-a", "Print", "-a", "Finish", "-o", "link.prn"},
         "the output link.prn is the same file as the catalogue c.cat (slot 5)"},
        {{"--sheet-color", "s.prn", "run", "head-alignment", "--defaults", "--capture", "s.prn"},
         "the capture s.prn is the same file as the color sheet data s.prn (slot 3)"},
        {{"--catalogue", "cap.txt", "run", "nozzle-check", "-a", "Print", "-a", "Finish", "--capture", "cap.prn"},
         "the listing cap.txt is the same file as the catalogue cap.txt (slot 5)"},
    };
    for (const Case &c : cases) {
        TempDir dir;
        write(dir / "s.prn", sheet);
        write(dir / "c.cat", catalogue);
        write(dir / "cap.txt", catalogue);
        ::symlink("c.cat", (dir / "link.prn").c_str());
        const Result result = vorl::test::runVorl(bounded({.args = c.args, .cwd = dir.path()}));
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_EQ(result.err, "vorl: " + c.message + "; an output can never be one of the resources\n");
        EXPECT_EQ(result.out, "");  // not a page
        EXPECT_EQ(vorl::test::readFile(dir / "s.prn"), sheet);
        EXPECT_EQ(vorl::test::readFile(dir / "c.cat"), catalogue);
        EXPECT_EQ(vorl::test::readFile(dir / "cap.txt"), catalogue);
        EXPECT_FALSE(vorl::test::exists(dir / "cap.prn"));
    }
}

// The sheet file shrinks while the plug-in streams it to a printer that
// has stopped reading: the rest of the job still comes, from within the
// size at open, then a warning and exit status 7, not "finished".
TEST(ResourceChanged, WhileSentIsReportedWithItsOwnStatus) {
    // A wizard run and a one-shot command read the sheet the same way.
    const std::vector<std::string> commands[] = {{"run", "head-alignment", "--defaults", "-o", "-"},
                                                 {"alignment-sheet", "2", "-o", "-"}};
    for (const std::vector<std::string> &command : commands) {
        TempDir dir;
        const std::string marker = "BLACK SHEET DATA FOR THIS TEST";
        std::string data = marker;
        for (size_t i = 0; data.size() < (4u << 20); ++i) data += static_cast<char>('a' + i % 26);
        write(dir / "black.prn", data);
        // The printer's own data for both sheets (no stand-in), so that every
        // output prints them.
        write(dir / "color.prn", "COLOR SHEET DATA FOR THIS TEST");
        std::vector<std::string> args = {"--sheet-black", "black.prn", "--sheet-color", "color.prn"};
        args.insert(args.end(), command.begin(), command.end());
        bool shrunk = false;
        size_t searched = 0;
        const Result result =
            vorl::test::runVorl(bounded({.args = args, .cwd = dir.path(), .onStdout = [&](const std::string &out) {
                                             if (shrunk || out.find(marker, searched) == std::string::npos) {
                                                 searched = out.size() > marker.size() ? out.size() - marker.size() : 0;
                                                 return;
                                             }
                                             // The plug-in has the file open: it is reading the first of its 4 MiB.
                                             shrunk = ::truncate((dir / "black.prn").c_str(), 1 << 20) == 0;
                                         }}));
        ASSERT_TRUE(shrunk) << command[0];
        EXPECT_EQ(result.exitCode, 7) << result.err;
        EXPECT_NE(result.err.find("vorl: warning: the black sheet data black.prn changed while it was read (4194304 "
                                  "bytes when opened, 1048576 when closed): what the plug-in sent or showed is not "
                                  "the file that was checked\n"),
                  std::string::npos)
            << result.err;
        // The sheet as it was left: its first MiB, and not a byte beyond.
        EXPECT_NE(result.out.find(data.substr(0, 1 << 20)), std::string::npos);
        EXPECT_EQ(result.out.find(data.substr(0, (1 << 20) + 1)), std::string::npos);
    }
}

}  // namespace
