// The write loop and the encoders, linked with the plug-in's objects.
#include <gtest/gtest.h>

#include "tests/support/expected_jobs.h"
#include "core/context.h"
#include "printer/encoders.h"
#include "printer/stream.h"
#include "tests/support/test_host.h"

namespace {

using vorl::test::expected::Bytes;
using vorl::test::expected::Writes;

// Sets the stream globals directly instead of opening a plug-in session, so the write loop and the
// encoders run without a context.
class Writer : public ::testing::Test {
protected:
    void SetUp() override {
        vorl::test::host().reset();
        vorl::plugin::commandStream = vorl::test::TestHost::writeCallback();
        // The flag outlives a test, so a failure provoked in one would block every write in the
        // next if it were not cleared here.
        vorl::plugin::streamError = 0;
        vorl::plugin::zuvGetLocalTime = vorl::test::TestHost::services().getLocalTime;
    }
    vorl::test::Printer &printer() { return vorl::test::host().printer; }
};

// All values differ, so a skipped or repeated byte changes what the printer receives.
const uint8_t kThirteen[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};

// Call i must start at byte i and offer 13 - i bytes: the first offers 13, the last only 1. The
// result is the total sent, not what the last call took.
TEST_F(Writer, OneByteAtATimeOffersTheRestEachCall) {
    printer().acceptPerCall = 1;
    EXPECT_EQ(vorl::plugin::PrintStream(kThirteen, 13), 13);
    ASSERT_EQ(printer().calls.size(), 13u);
    for (size_t i = 0; i < 13; ++i) {
        EXPECT_EQ(printer().calls[i].start, kThirteen + i);
        EXPECT_EQ(printer().calls[i].length, static_cast<int32_t>(13 - i));
    }
    EXPECT_EQ(printer().received, Bytes(kThirteen, kThirteen + 13));
}

// A zero answer is neither progress nor failure. Two zeros followed by a full acceptance make
// three calls, all with the same start and length.
TEST_F(Writer, ZeroResultsOfferTheSameBytesAgain) {
    printer().zeroResults = 2;
    EXPECT_EQ(vorl::plugin::PrintStream(kThirteen, 13), 13);
    ASSERT_EQ(printer().calls.size(), 3u);
    for (const auto &call : printer().calls) {
        EXPECT_EQ(call.start, kThirteen);
        EXPECT_EQ(call.length, 13);
    }
}

TEST_F(Writer, FailureIsStickyUntilCleared) {
    printer().failAtCall = 1;
    EXPECT_EQ(vorl::plugin::PrintStream(kThirteen, 13), -1);
    EXPECT_EQ(vorl::plugin::streamError, 1);
    EXPECT_EQ(vorl::plugin::PrintStream(kThirteen, 5), -1);
    vorl::plugin::cmdDirectData(1, 2, 3, 4);
    // Still 1: the second write and the direct-data command both stopped at the flag without
    // reaching the callback.
    EXPECT_EQ(printer().callCount, 1);
    EXPECT_EQ(vorl::plugin::PrintStream(kThirteen, 0), 0);  // length 0: no call, whatever the flag
    vorl::plugin::streamError = 0;
    EXPECT_EQ(vorl::plugin::PrintStream(kThirteen, 5), 5);
    EXPECT_EQ(printer().callCount, 2);
}

// The five-byte head and 0x80 use up the six bytes allowed, so the call for 0x01 fails. The
// encoder's remaining writes of 0xFD and 0x02 then meet the sticky flag and never reach the
// callback, which keeps the count at 3.
TEST_F(Writer, PartialThenFailureStopsMidCommand) {
    printer().failAfterBytes = 6;  // the head of a direct-data command and one byte
    vorl::plugin::cmdDirectData(0x80, 0x01, 0xFD, 0x02);
    EXPECT_EQ(printer().received, (Bytes{'D', 'D', 5, 0, 0, 0x80}));
    EXPECT_EQ(printer().callCount, 3);  // head, first byte, the failing second byte
    EXPECT_EQ(vorl::plugin::streamError, 1);
}

// A callback that reports more bytes than it was offered makes this write return -1 after one
// call, but leaves the flag at 0. The next write therefore goes through without anything being
// cleared.
TEST_F(Writer, OverclaimingCallbackFailsTheWriteButNotTheStream) {
    printer().overclaim = 3;
    EXPECT_EQ(vorl::plugin::PrintStream(kThirteen, 13), -1);
    EXPECT_EQ(vorl::plugin::streamError, 0);
    EXPECT_EQ(printer().callCount, 1);
    printer().overclaim = 0;
    EXPECT_EQ(vorl::plugin::PrintStream(kThirteen, 4), 4);
}

// The two cases differ: a negative length is turned down before the callback is called, while a
// missing callback also raises the sticky flag.
TEST_F(Writer, NegativeLengthOrNoCallbackSendsNothing) {
    EXPECT_EQ(vorl::plugin::PrintStream(kThirteen, -2), -1);
    EXPECT_EQ(printer().callCount, 0);
    vorl::plugin::commandStream = nullptr;
    EXPECT_EQ(vorl::plugin::PrintStream(kThirteen, 2), -1);
    EXPECT_EQ(vorl::plugin::streamError, 1);
}

// Each inner list of writes is one callback call, so a case fixes how the bytes are split as well
// as their values.
struct EncoderCase {
    const char *name;
    void (*encode)();
    Writes writes;
};

// The table holds plain function pointers without parameters, so encoders that take arguments are
// wrapped with fixed ones.
void setMediaPaperId() { vorl::plugin::cmdSetMediaPaperID(1, 0, 0); }
void setRelVPos() { vorl::plugin::cmdSetRelVPos2(4, 0, 0xC0, 0, 0, 0); }
void directData() { vorl::plugin::cmdDirectData(0x80, 0x01, 0xFD, 0x02); }
void dotPattern() { vorl::plugin::cmdDotAligmentPattern(3, 1); }
void headCleaningExceptBlack() { vorl::plugin::cmdHeadCleaning(2); }

TEST_F(Writer, EncodersSendTheirBytesInTheirWrites) {
    // In commands with a length, it follows the command letters, low byte first, and counts all
    // that comes after it. Direct data has length 5 for the zero ending its head plus four data
    // bytes; dummy data has 0xFF, 0x7F, which is 32767.
    const EncoderCase cases[] = {
        {"magic string", vorl::plugin::cmdMagicString, {vorl::test::expected::magicString()}},
        {"reset", vorl::plugin::cmdResetPrinter, {{0x1B, 0x40}}},
        {"start remote",
         vorl::plugin::cmdStartRemote,
         {{0x1B, 0x28, 0x52, 8, 0, 0, 'R', 'E', 'M', 'O', 'T', 'E', '1'}}},
        {"end remote", vorl::plugin::cmdEndRemote, {{0x1B, 0, 0, 0}}},
        {"carriage return", vorl::plugin::cmdCarriageReturn, {{0x0D}}},
        {"line feed", vorl::plugin::cmdLineFeed, {{0x0A}}},
        {"form feed", vorl::plugin::cmdFormFeed, {{0x0C}}},
        {"load data", vorl::plugin::cmdLoadData, {{'L', 'D', 0, 0}}},
        {"save data", vorl::plugin::cmdSaveData, {{'S', 'V', 0, 0}}},
        {"nozzle check", vorl::plugin::cmdNozzleCheck, {{'N', 'C', 2, 0, 0, 0}}},
        {"job start", vorl::plugin::cmdJobStart, {{'J', 'S', 4, 0, 0, 0, 0, 0}}},
        {"job end", vorl::plugin::cmdJobEnd, {{'J', 'E', 1, 0, 0}}},
        {"paper path", vorl::plugin::cmdSetPaperPathCassette1, {{'P', 'P', 3, 0, 0, 1, 1}}},
        {"version info", vorl::plugin::cmdVersionInfo, {{'V', 'I', 2, 0, 0, 0}}},
        {"time stamp", vorl::plugin::cmdTimeStamp, {{'T', 'I', 8, 0, 0, 0x07, 0xD8, 0x03, 0x0F, 0x0E, 0x05, 0x09}}},
        {"media paper id", setMediaPaperId, {{'M', 'I', 4, 0, 0, 1, 0, 0}}},
        {"relative vertical position", setRelVPos, {{0x1B, '(', 'v', 4, 0, 0xC0, 0, 0, 0}}},
        {"direct data", directData, {{'D', 'D', 5, 0, 0}, {0x80}, {0x01}, {0xFD}, {0x02}}},
        {"dot alignment pattern", dotPattern, {{'D', 'T', 3, 0, 0}, {3}, {1}}},
        {"dummy data", vorl::plugin::cmdDummyData, {{0x1B, '(', 'd', 0xFF, 0x7F}, Bytes(32767, 0)}},
        {"head cleaning", headCleaningExceptBlack, {{'C', 'H', 2, 0, 0, 2}}},
        {"SN", vorl::plugin::cmdSN, {{'S', 'N', 1, 0, 0}}},
        {"LC", vorl::plugin::cmdLC, {{'L', 'C', 2, 0, 0, 1}}},
        {"ESC (G", vorl::plugin::cmdEscParenG, {{0x1B, '(', 'G', 1, 0, 1}}},
        {"ESC (U", vorl::plugin::cmdEscParenU, {{0x1B, '(', 'U', 5, 0, 0x0C, 0x0C, 0x04, 0xA0, 0x05}}},
        {"ESC $", vorl::plugin::cmdEscDollar, {{0x1B, '$', 'F', 0}}},
    };
    for (const EncoderCase &c : cases) {
        // Drops the previous encoder's writes, so each comparison sees one command only.
        printer().reset();
        c.encode();
        EXPECT_EQ(printer().writes(), c.writes) << c.name;
    }
}

TEST_F(Writer, MagicStringHasFiveSpacesBeforeItsEnd) {
    vorl::plugin::cmdMagicString();
    const Bytes &b = printer().received;
    // Stops the test on a wrong size, because the iterator arithmetic and the index below rely on
    // it.
    ASSERT_EQ(b.size(), 27u);
    EXPECT_EQ(Bytes(b.end() - 6, b.end()), (Bytes{' ', ' ', ' ', ' ', ' ', 0x0A}));
    // The last six bytes are indexes 21 to 26, so a 'V' at 20 proves there are exactly five spaces
    // and not more.
    EXPECT_EQ(b[20], 'V');
}

}  // namespace
