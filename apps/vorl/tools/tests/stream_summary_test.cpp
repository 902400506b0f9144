/*
 * Feeds complete printer jobs to a StreamSummary and compares the remote command names it
 * describes. Both tests go through describeInPieces, which cuts the bytes at a chosen size, so
 * that a command can be split between two feed calls, and asks for the description once all pieces
 * are in.
 */
#include "stream_summary.h"

#include <gtest/gtest.h>

#include "expected_jobs.h"

namespace {

using vorl::tools::StreamSummary;

// The last piece is the remainder: 10 bytes in pieces of 4 go in as 4, 4 and 2. piece must not be
// 0, or the loop would not advance.
std::string describeInPieces(const expected::Bytes &bytes, size_t piece) {
    StreamSummary summary;
    for (size_t at = 0; at < bytes.size(); at += piece) {
        summary.feed({bytes.data() + at, std::min(piece, bytes.size() - at)});
    }
    return summary.describe();
}

TEST(StreamSummary, NamesTheRemoteCommandsOfEachJobWhereverThePiecesSplitIt) {
    const LocalTime time{2008, 3, 15, 14, 5, 9, 0};
    const struct {
        const char *job;
        expected::Bytes bytes;
        const char *commands;
    } cases[] = {
        {"nozzle check", expected::concat(expected::nozzleCheckJob(time)), "TI JS PP NC VI LD JE"},
        {"head cleaning", expected::concat(expected::headCleaningJob(time, 2)), "TI CH JE"},
        {"vertical sheet", expected::concat(expected::verticalSheet(time)), "TI JS SN MI PP LC DT\u00D75 LD JE"},
        {"black setting", expected::concat(expected::blackSetting(1)), "DD SV"},
        {"bidirectional setting", expected::concat(expected::bidSetting({4, 4, 4, 4, 4})), "DD\u00D78 SV"},
    };
    for (const auto &c : cases) {
        // The whole job at once gives the unsplit result; single bytes then split every command of
        // more than one byte, and 7 puts the cuts at shifting places.
        for (const size_t piece : {c.bytes.size(), size_t{1}, size_t{7}, size_t{32768}}) {
            EXPECT_EQ(describeInPieces(c.bytes, piece), c.commands) << c.job << " in pieces of " << piece;
        }
    }
}

TEST(StreamSummary, PassesOverRawDataOutsideRemoteBlocks) {
    const LocalTime time{2008, 3, 15, 14, 5, 9, 0};
    // The sheet file is neither a remote block nor a counted escape here, so
    // only the commands around it are named.
    const expected::Bytes file{'N', 'C', 0x02, 0x00, 0x00, 0x00, 0x1B, 0x40};
    // The file starts with "NC", a command name in the nozzle check job, so its absence here shows
    // that the bytes were not read as a command.
    EXPECT_EQ(describeInPieces(expected::concat(expected::horizontalSheet(time, {file})), 3), "TI JS MI PP JE");
}

}  // namespace
