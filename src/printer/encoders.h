// Encoders of the printer commands: each builds its command's bytes and sends
// them through PrintStream, in the number of writes the printer expects.
#pragma once

#include <cstddef>
#include <cstdint>

#include "printer/stream.h"

namespace vorl::plugin {

inline constexpr int32_t kDummyDataSize = 32767;

void cmdMagicString();
void cmdResetPrinter();
void cmdStartRemote();
void cmdEndRemote();
void cmdCarriageReturn();
void cmdLineFeed();
void cmdFormFeed();
void cmdLoadData();
void cmdSaveData();
void cmdNozzleCheck();
void cmdJobStart();
void cmdJobEnd();
void cmdSetPaperPathCassette1();
void cmdVersionInfo();
void cmdTimeStamp();
void cmdSetMediaPaperID(uint8_t p1, uint8_t p2, uint8_t p3);
void cmdSetRelVPos2(uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4, uint8_t p5, uint8_t p6);
void cmdDirectData(uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4);
void cmdDotAligmentPattern(uint8_t p1, uint8_t p2);
void cmdDummyData();
// Sent by a single action each: the head cleaning and the alignment sheets.
void cmdHeadCleaning(uint8_t mode);
void cmdSN();
void cmdLC();
void cmdEscParenG();
void cmdEscParenU();
void cmdEscDollar();

// Sends a fixed byte sequence in one write.
template <size_t N>
void sendBytes(const uint8_t (&bytes)[N]) {
    static_assert(N <= INT32_MAX);
    PrintStream(bytes, static_cast<int32_t>(N));
}

}  // namespace vorl::plugin
