// The stream decoder on the jobs the plug-in sends (every command named,
// repeats collapsed, nothing reported) and on damaged streams (each problem
// at the offset where it starts).
#include <gtest/gtest.h>

#include "hostlib/text/decode.h"
#include "tests/support/expected_jobs.h"

namespace {

using vorl::host::decode::Listing;
using vorl::test::expected::Bytes;

// Fixed, so that the time stamp in the listings and the bytes of each job are the same on every
// run.
const LocalTime kTime{2008, 3, 15, 14, 5, 9, 0};

Listing decodeBytes(const Bytes &bytes) { return vorl::host::decode::decode(bytes); }

// Finds a piece anywhere in the listing, so a case may give just the part of a line it cares
// about. Pieces that start with an offset also pin where the command was found.
bool hasLine(const std::string &listing, const std::string &line) { return listing.find(line) != std::string::npos; }

// The summary is compared as a whole, the lines only as pieces. A change in the size of a job or
// in its number of commands therefore fails a case even when its pieces still match.
struct JobCase {
    const char *title;
    Bytes bytes;
    std::string summary;
    std::vector<std::string> lines;  // pieces of listing lines that must appear
};

// Test names carry the title; gtest prints only that for a failing case.
void PrintTo(const JobCase &c, std::ostream *out) { *out << c.title; }

class Jobs : public ::testing::TestWithParam<JobCase> {};

// The pieces in a case cover only some commands, so the loop over the entries checks the others:
// none may be of the unknown kind or without a name. The listing is printed on failure, as it
// shows which command went wrong.
TEST_P(Jobs, EveryCommandIsNamed) {
    const JobCase &c = GetParam();
    const Listing listing = decodeBytes(c.bytes);
    const std::string text = vorl::host::decode::formatListing(listing);
    EXPECT_TRUE(listing.problems.empty()) << text;
    EXPECT_EQ(vorl::host::decode::formatSummary(listing), c.summary);
    for (const std::string &line : c.lines) EXPECT_TRUE(hasLine(text, line)) << line << "\n" << text;
    for (const vorl::host::decode::Entry &entry : listing.entries) {
        EXPECT_NE(entry.kind, vorl::host::decode::Kind::Unknown) << entry.offset;
        EXPECT_FALSE(entry.name.empty()) << entry.offset;
    }
}

// Letters A to Z over and over, so the data has a known size and holds no escape byte. Byte 26 is
// 'A' again.
Bytes sheetFile(size_t size) {
    Bytes file(size);
    for (size_t i = 0; i < size; ++i) file[i] = static_cast<uint8_t>('A' + i % 26);
    return file;
}

// The sizes check each other. The horizontal sheet with data is 1049619 - 1048831 = 788 bytes
// longer than the one without, which is 512 + 276, and both have 52 commands because sheet data is
// not counted as one. The bidirectional setting has seven DD writes more than the color setting: 7
// commands and 7 * 9 = 63 bytes. The multiplication sign ends its own literal where a digit
// follows, since a hex escape would swallow that digit.
INSTANTIATE_TEST_SUITE_P(
    PluginJobs, Jobs,
    ::testing::Values(
        JobCase{"NozzleCheck",
                vorl::test::expected::concat(vorl::test::expected::nozzleCheckJob(kTime)),
                "139 bytes, 23 commands, 3 remote blocks (TI JS PP NC VI LD JE), no problems",
                {"        0  00 00 00 ESC 01  magic string", "       27  ESC @            2 \xC3\x97 reset printer",
                 "       31  ESC ( R          start remote block: REMOTE1",
                 "       44  TI               time stamp: 2008-03-15 14:05:09", "JS               job start",
                 "PP               paper path: cassette 1", "NC               nozzle check pattern",
                 "ESC 00 00 00     end remote block", "CR               carriage return", "LF               line feed",
                 "VI               version info", "LD               load data", "FF               form feed",
                 "JE               job end"}},
        JobCase{"CleaningAllColors",
                vorl::test::expected::concat(vorl::test::expected::headCleaningJob(kTime, 0)),
                "92 bytes, 12 commands, 2 remote blocks (TI CH JE), no problems",
                {"head cleaning: all colors (mode 00)"}},
        JobCase{"CleaningBlackOnly",
                vorl::test::expected::concat(vorl::test::expected::headCleaningJob(kTime, 1)),
                "92 bytes, 12 commands, 2 remote blocks (TI CH JE), no problems",
                {"head cleaning: black only (mode 01)"}},
        JobCase{"CleaningExceptBlack",
                vorl::test::expected::concat(vorl::test::expected::headCleaningJob(kTime, 2)),
                "92 bytes, 12 commands, 2 remote blocks (TI CH JE), no problems",
                {"head cleaning: all except black (mode 02)"}},
        JobCase{"VerticalSheet",
                vorl::test::expected::concat(vorl::test::expected::verticalSheet(kTime)),
                "1048932 bytes, 67 commands, 4 remote blocks (TI JS SN MI PP LC DT\xC3\x97"
                "5 LD JE), no problems",
                {"SN               SN: 00", "MI               media and paper: 00 01 00 00",
                 "ESC ( G          escape G: 01", "ESC ( U          escape U: 0C 0C 04 A0 05",
                 "ESC ( v          relative vertical position: C0 00 00 00", "LC               LC: 00 01",
                 "DT               dot alignment pattern: pattern 01 00",
                 "DT               dot alignment pattern: pattern 04 01",
                 "      176  ESC ( d          32 \xC3\x97 dummy data: 32767 bytes, all zero"}},
        JobCase{"HorizontalSheet",
                vorl::test::expected::concat(vorl::test::expected::horizontalSheet(kTime,
                                                                                   {sheetFile(512), sheetFile(276)})),
                "1049619 bytes, 52 commands, 2 remote blocks (TI JS MI PP JE), no problems",
                {"ESC $            escape $: position 70", "#1               text: \"#1\"",
                 "data             sheet data: 788 bytes"}},
        JobCase{"HorizontalSheetWithoutData",
                vorl::test::expected::concat(vorl::test::expected::horizontalSheet(kTime, {})),
                "1048831 bytes, 52 commands, 2 remote blocks (TI JS MI PP JE), no problems",
                {"LF               line feed"}},
        JobCase{"BlackSetting",
                vorl::test::expected::concat(vorl::test::expected::blackSetting(1)),
                "2097525 bytes, 80 commands, 2 remote blocks (DD SV), no problems",
                {"direct data setting: black horizontal, adjustment -3", "SV               save settings"}},
        JobCase{"ColorSetting",
                vorl::test::expected::concat(vorl::test::expected::colorSetting(7)),
                "2097525 bytes, 80 commands, 2 remote blocks (DD SV), no problems",
                {"direct data setting: color horizontal, adjustment +3"}},
        JobCase{"BidSetting",
                vorl::test::expected::concat(vorl::test::expected::bidSetting({1, 2, 3, 6, 7})),
                "2097588 bytes, 87 commands, 2 remote blocks (DD\xC3\x97"
                "8 SV), no problems",
                {"bidirectional 00 00, adjustment -4", "bidirectional 01 00, adjustment -2",
                 "bidirectional 01 01, adjustment -1", "bidirectional 02 01, adjustment +2",
                 "bidirectional 03 01, adjustment +4"}}),
    [](const ::testing::TestParamInfo<JobCase> &info) { return std::string(info.param.title); });

// The stream the damage is done to, 139 bytes long. The offsets below rely on its start: the magic
// string fills 0 to 26, two resets stand at 27 and 29, the remote block opens at 31 and its first
// command, TI, runs from 44 to 55. Offset 56 is thus the border between two commands inside the
// block.
Bytes nozzle() { return vorl::test::expected::concat(vorl::test::expected::nozzleCheckJob(kTime)); }

// Works on its own copy. The size must not exceed that of the stream, because resize() would then
// pad it with zero bytes instead of cutting it.
Bytes cut(Bytes bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

// Bytes before the given offset keep their place and the rest move up by the size of what is put
// in. The offset has to lie within the stream or at its end.
Bytes inserted(Bytes bytes, size_t at, Bytes more) {
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), more.begin(), more.end());
    return bytes;
}

// The problems are the complete list for the stream: one more than expected fails the case just as
// one fewer does.
struct Damage {
    const char *title;
    Bytes bytes;
    std::vector<std::pair<size_t, std::string>> problems;  // offset and a piece of the message, in order
};

// Test names carry the title; gtest prints only that for a failing case.
void PrintTo(const Damage &c, std::ostream *out) { *out << c.title; }

class Damaged : public ::testing::TestWithParam<Damage> {};

TEST_P(Damaged, ProblemsAtTheirOffsets) {
    const Damage &c = GetParam();
    const Listing listing = decodeBytes(c.bytes);
    // The counts must agree before the loop, which indexes the listing's problems by the expected
    // ones.
    ASSERT_EQ(listing.problems.size(), c.problems.size()) << vorl::host::decode::formatListing(listing);
    for (size_t i = 0; i < c.problems.size(); ++i) {
        EXPECT_EQ(listing.problems[i].offset, c.problems[i].first) << listing.problems[i].message;
        EXPECT_NE(listing.problems[i].message.find(c.problems[i].second), std::string::npos)
            << listing.problems[i].message;
    }
}

// A stream cut at 50 leaves the four header bytes of TI, 44 to 47, and two of its eight data
// bytes. That gives two problems: the overrun at the start of the command, and the open block at
// the end of the stream. Counts are low byte first, so FF 7F is 32767. An unknown command with a
// readable count is skipped whole and reported once. The nested start is 13 bytes long, so cutting
// at 44 + 13 = 57 ends the stream right behind it.
INSTANTIATE_TEST_SUITE_P(
    Streams, Damaged,
    ::testing::Values(
        Damage{"CountOverrunsTheData",
               cut(nozzle(), 50),
               {{44, "TI count 8 overruns the data: 2 bytes follow"}, {50, "opened at offset 31 is not closed"}}},
        Damage{"CountCutOff", cut(nozzle(), 46), {{44, "TI header cut off: 2 of 4 bytes"}, {46, "is not closed"}}},
        Damage{"EscapeCountOverruns",
               Bytes{0x1B, '(', 'd', 0xFF, 0x7F, 0, 0},
               {{0, "ESC ( d count 32767 overruns the data: 2 bytes follow"}}},
        Damage{"EscapeAtTheEnd", Bytes{0x0D, 0x1B}, {{1, "escape sequence cut off"}}},
        Damage{"StrayByte", inserted(nozzle(), 27, {0x7F}), {{27, "unknown byte 7F"}}},
        Damage{
            "StrayByteInARemoteBlock", inserted(nozzle(), 56, {0x01}), {{56, "unknown byte 01 inside a remote block"}}},
        Damage{"RunOfUnknownBytesOnce", Bytes(100, 0xEE), {{0, "100 unknown bytes"}}},
        Damage{
            "TwoLetterOutsideRemote", Bytes{'J', 'E', 1, 0, 0}, {{0, "two-letter command JE outside a remote block"}}},
        Damage{"UnknownTwoLetter", inserted(nozzle(), 56, {'Z', 'Z', 0, 0}), {{56, "unknown two-letter command ZZ"}}},
        Damage{"EndWithoutStart", Bytes{0x1B, 0, 0, 0}, {{0, "end of a remote block that was never started"}}},
        Damage{"NestedStart",
               cut(inserted(nozzle(), 44, vorl::test::expected::startRemote()), 57),
               {{44, "remote block started inside the one opened at offset 31"},
                {57, "opened at offset 44 is not closed"}}},
        Damage{"UnknownEscape", Bytes{0x1B, '(', 'Q', 1, 0, 5}, {{0, "unknown escape command ESC ( Q"}}}),
    [](const ::testing::TestParamInfo<Damage> &info) { return std::string(info.param.title); });

TEST(Decode, EmptyStream) {
    const Listing listing = decodeBytes({});
    // No bytes is a valid stream: it has no entries and no problems, and the summary leaves out
    // the bracketed list of remote commands.
    EXPECT_TRUE(listing.entries.empty());
    EXPECT_EQ(vorl::host::decode::formatSummary(listing), "0 bytes, 0 commands, 0 remote blocks, no problems");
}

// Collapsing joins only equal neighbours: two different settings stay apart.
TEST(Decode, RepeatsCollapseOnlyWhenEqual) {
    Bytes two = vorl::test::expected::startRemote();
    // The first two writes are equal and become one line with a count. The third differs only in
    // its adjustment and starts at 31, after the 13 bytes of the block start and two writes of 9
    // bytes. The block is left open, which does not matter here because only pieces of the listing
    // are compared.
    for (uint8_t adjust : {0, 0, 1}) {
        for (const Bytes &write : vorl::test::expected::directData(0x80, 0, adjust, 2))
            two.insert(two.end(), write.begin(), write.end());
    }
    const std::string text = vorl::host::decode::formatListing(decodeBytes(two));
    EXPECT_TRUE(hasLine(text, "2 \xC3\x97 direct data setting: black horizontal, adjustment +0")) << text;
    EXPECT_TRUE(hasLine(text, "       31  DD               direct data setting: black horizontal, adjustment +1"))
        << text;
}

// The remote commands of each job, as the tools label what a button sends;
// sheet data between remote blocks is never read as commands, even when its
// bytes look like one.
TEST(Decode, RemoteCommandRunsOfEachJob) {
    // A complete NC command with a count of two, followed by ESC @. If sheet data were read as
    // commands, NC would turn up in the label of the horizontal sheet.
    const vorl::test::expected::Bytes lookalike{'N', 'C', 0x02, 0x00, 0x00, 0x00, 0x1B, 0x40};
    const struct {
        const char *job;
        Bytes bytes;
        const char *commands;
    } cases[] = {
        {"nozzle check", vorl::test::expected::concat(vorl::test::expected::nozzleCheckJob(kTime)),
         "TI JS PP NC VI LD JE"},
        {"head cleaning", vorl::test::expected::concat(vorl::test::expected::headCleaningJob(kTime, 2)), "TI CH JE"},
        {"vertical sheet", vorl::test::expected::concat(vorl::test::expected::verticalSheet(kTime)),
         "TI JS SN MI PP LC DT\u00D75 LD JE"},
        {"horizontal sheet", vorl::test::expected::concat(vorl::test::expected::horizontalSheet(kTime, {lookalike})),
         "TI JS MI PP JE"},
        {"black setting", vorl::test::expected::concat(vorl::test::expected::blackSetting(1)), "DD SV"},
        {"bidirectional setting", vorl::test::expected::concat(vorl::test::expected::bidSetting({4, 4, 4, 4, 4})),
         "DD\u00D78 SV"},
    };
    // The job is printed on failure, since all the cases share this one check.
    for (const auto &c : cases)
        EXPECT_EQ(vorl::host::decode::remoteCommandRuns(decodeBytes(c.bytes)), c.commands) << c.job;
}

// The listing of a stream fed in pieces is the listing of the whole stream,
// wherever it is cut: inside a counted command, inside sheet data, inside a
// dummy-data header, a run of unknown bytes or the magic string.
TEST(Decode, PiecesGiveTheListingOfTheWhole) {
    // The later offset is filled first, so that putting bytes in at 27 does not shift the place
    // meant by 56. The four bytes at 27 begin like the magic string, 00 00 00 ESC, but the next
    // byte is another ESC and not 01. The decoder has to give up that match even when a piece ends
    // in the middle of it.
    Bytes damaged = inserted(nozzle(), 56, Bytes(20, 0xEE));
    damaged = inserted(damaged, 27, {0x00, 0x00, 0x00, 0x1B});
    const Bytes streams[] = {
        vorl::test::expected::concat(vorl::test::expected::horizontalSheet(kTime, {sheetFile(512), sheetFile(276)})),
        vorl::test::expected::concat(vorl::test::expected::verticalSheet(kTime)),
        damaged,
        cut(nozzle(), 50),
    };
    for (const Bytes &stream : streams) {
        const std::string whole = vorl::host::decode::formatListing(decodeBytes(stream));
        // The sizes run from single bytes to pieces larger than the short streams. The odd ones
        // make the cuts drift through the commands, and 65535 and 65536 lie on either side of a
        // power of two.
        for (size_t piece : {1, 2, 3, 5, 7, 4096, 65535, 65536, 200000}) {
            if (piece < 5 && stream.size() > 100000) continue;  // slow under the sanitizers, and covered by 5
            std::string lines;
            // Entries go to the callback as they are recognized, and the test formats them at
            // once. Their order and the collapsing of repeats must therefore match what the whole
            // listing shows.
            vorl::host::decode::StreamDecoder decoder(
                [&lines](const vorl::host::decode::Entry &entry) { lines += vorl::host::decode::formatEntry(entry); });
            for (size_t at = 0; at < stream.size(); at += piece) {
                // The last piece is shortened to what is left of the stream.
                decoder.feed(std::span(stream).subspan(at, std::min(piece, stream.size() - at)));
            }
            // finish() settles what was still pending at the end of the stream. The listing it
            // returns holds the problems and totals but no entries, as these already went to the
            // callback, so the text is the collected lines plus formatEnd().
            const Listing listing = decoder.finish();
            EXPECT_TRUE(listing.entries.empty());
            ASSERT_EQ(lines + vorl::host::decode::formatEnd(listing), whole) << "pieces of " << piece;
        }
    }
}

// Noise does not make the decoder keep a problem per byte: past the limit
// they are counted, and the summary still tells them all.
TEST(Decode, ProblemsBeyondTheLimitAreCounted) {
    Bytes noise;
    // JE outside a remote block, with a count of zero, is one problem per four bytes. Unlike a run
    // of unknown bytes, these are not joined into one problem, so the loop goes five past the
    // limit.
    for (size_t i = 0; i < vorl::host::decode::kMaxKeptProblems + 5; ++i) noise.insert(noise.end(), {'J', 'E', 0, 0});
    const Listing listing = decodeBytes(noise);
    EXPECT_EQ(listing.problems.size(), vorl::host::decode::kMaxKeptProblems);
    EXPECT_EQ(listing.droppedProblems, 5u);
    // The total adds the kept and the dropped problems: 10000 + 5.
    EXPECT_NE(vorl::host::decode::formatSummary(listing).find(", 10005 problems"), std::string::npos);
    EXPECT_NE(vorl::host::decode::formatListing(listing).find("and 5 more problems, not listed\n"), std::string::npos);
}

}  // namespace
