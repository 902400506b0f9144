/*
 * Turns printer commands into byte sequences and passes them to PrintStream. Fixed commands are
 * constant arrays sent whole; those with parameters fill a local array or send a fixed head
 * followed by single bytes. No encoder looks at a write's result: a failure stays in streamError,
 * which makes PrintStream refuse the remaining writes of that perform call.
 */
#include "printer/encoders.h"

#include "core/context.h"
#include "printer/stream.h"

namespace vorl::plugin {

namespace {

constexpr uint8_t kMagicString[] = {0x00, 0x00, 0x00, 0x1B, 0x01, '@', 'K', 'Z', 'V', ' ', '1', '2', '8', '4',
                                    '.',  '4',  0x0A, '@',  'K',  'Z', 'V', ' ', ' ', ' ', ' ', ' ', 0x0A};
constexpr uint8_t kResetPrinter[] = {0x1B, '@'};
// The length after the letter goes low byte first: 0x08, 0x00 covers the 8 bytes from the zero to
// the '1'.
constexpr uint8_t kStartRemote[] = {0x1B, '(', 'R', 0x08, 0x00, 0x00, 'R', 'E', 'M', 'O', 'T', 'E', '1'};
constexpr uint8_t kEndRemote[] = {0x1B, 0x00, 0x00, 0x00};
constexpr uint8_t kCarriageReturn[] = {0x0D};
constexpr uint8_t kLineFeed[] = {0x0A};
constexpr uint8_t kFormFeed[] = {0x0C};
// From here the two-letter commands share one layout: the letters, a length with its low byte
// first, then that many bytes. This one has length 0 and ends there, while kNozzleCheck has length
// 2 and two zeros.
constexpr uint8_t kLoadData[] = {'L', 'D', 0x00, 0x00};
constexpr uint8_t kSaveData[] = {'S', 'V', 0x00, 0x00};
constexpr uint8_t kNozzleCheck[] = {'N', 'C', 0x02, 0x00, 0x00, 0x00};
constexpr uint8_t kJobStart[] = {'J', 'S', 0x04, 0x00, 0x00, 0x00, 0x00, 0x00};
constexpr uint8_t kJobEnd[] = {'J', 'E', 0x01, 0x00, 0x00};
constexpr uint8_t kPaperPathCassette1[] = {'P', 'P', 0x03, 0x00, 0x00, 0x01, 0x01};
constexpr uint8_t kVersionInfo[] = {'V', 'I', 0x02, 0x00, 0x00, 0x00};
// In this head and the next the length already counts the parameters sent later: 5 is the zero
// here plus four bytes, and 3 is the zero there plus two. Changing the number of parameters means
// changing the length.
constexpr uint8_t kDirectDataHead[] = {'D', 'D', 0x05, 0x00, 0x00};
constexpr uint8_t kDotAlignmentHead[] = {'D', 'T', 0x03, 0x00, 0x00};
constexpr uint8_t kDummyDataHead[] = {0x1B, '(', 'd', 0xFF, 0x7F};
constexpr uint8_t kSN[] = {'S', 'N', 0x01, 0x00, 0x00};
constexpr uint8_t kLC[] = {'L', 'C', 0x02, 0x00, 0x00, 0x01};
constexpr uint8_t kEscParenG[] = {0x1B, '(', 'G', 0x01, 0x00, 0x01};
constexpr uint8_t kEscParenU[] = {0x1B, '(', 'U', 0x05, 0x00, 0x0C, 0x0C, 0x04, 0xA0, 0x05};
constexpr uint8_t kEscDollar[] = {0x1B, '$', 'F', 0x00};

static_assert(sizeof kMagicString == 27);
// Ties the length in the head to the filler that follows: 255 + 256 * 127 = 32767. A mismatch
// would leave the printer taking filler for commands, or commands for filler.
static_assert(kDummyDataHead[3] + 256 * kDummyDataHead[4] == kDummyDataSize);

// Zero filler of cmdDummyData. Read-only, so every send is zeros whatever a
// host does with the pointer it is offered, without clearing it each time.
constexpr uint8_t dummy[kDummyDataSize] = {};

void sendByte(uint8_t byte) { PrintStream(&byte, 1); }

}  // namespace

void cmdMagicString() { sendBytes(kMagicString); }
void cmdResetPrinter() { sendBytes(kResetPrinter); }
void cmdStartRemote() { sendBytes(kStartRemote); }
void cmdEndRemote() { sendBytes(kEndRemote); }
void cmdCarriageReturn() { sendBytes(kCarriageReturn); }
void cmdLineFeed() { sendBytes(kLineFeed); }
void cmdFormFeed() { sendBytes(kFormFeed); }
void cmdLoadData() { sendBytes(kLoadData); }
void cmdSaveData() { sendBytes(kSaveData); }
void cmdNozzleCheck() { sendBytes(kNozzleCheck); }
void cmdJobStart() { sendBytes(kJobStart); }
void cmdJobEnd() { sendBytes(kJobEnd); }
void cmdSetPaperPathCassette1() { sendBytes(kPaperPathCassette1); }
void cmdVersionInfo() { sendBytes(kVersionInfo); }

void cmdTimeStamp() {
    // The length 8 covers the fixed zero at index 4 and the seven time bytes at 5 to 11.
    uint8_t bytes[] = {'T', 'I', 0x08, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0};
    // Cleared so that a clock that fills fewer fields sends zeros, not stack.
    LocalTime now{};
    if (zuvGetLocalTime != nullptr) zuvGetLocalTime(&now);
    bytes[5] = static_cast<uint8_t>(now.year / 256);  // the year goes high byte first
    bytes[6] = static_cast<uint8_t>(now.year % 256);
    bytes[7] = now.month;
    bytes[8] = now.day;
    bytes[9] = now.hour;
    bytes[10] = now.minute;
    bytes[11] = now.second;
    sendBytes(bytes);
}

void cmdSetMediaPaperID(uint8_t p1, uint8_t p2, uint8_t p3) {
    // The length 4 is the fixed zero plus the three parameters.
    const uint8_t bytes[] = {'M', 'I', 0x04, 0x00, 0x00, p1, p2, p3};
    sendBytes(bytes);
}

void cmdSetRelVPos2(uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4, uint8_t p5, uint8_t p6) {
    // The first two parameters stand where the other ESC ( sequences carry their length, so the
    // caller must supply matching values.
    const uint8_t bytes[] = {0x1B, '(', 'v', p1, p2, p3, p4, p5, p6};
    sendBytes(bytes);
}

void cmdDirectData(uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4) {
    // Makes five writes, the head and four single bytes; gathering them into one array would
    // change the calls the write callback sees.
    sendBytes(kDirectDataHead);
    sendByte(p1);
    sendByte(p2);
    sendByte(p3);
    sendByte(p4);
}

void cmdDotAligmentPattern(uint8_t p1, uint8_t p2) {
    sendBytes(kDotAlignmentHead);
    sendByte(p1);
    sendByte(p2);
}

void cmdDummyData() {
    // Two writes, 5 bytes and then 32767. If the first fails, the second returns without reaching
    // the callback.
    sendBytes(kDummyDataHead);
    sendBytes(dummy);
}

void cmdHeadCleaning(uint8_t mode) {
    const uint8_t bytes[] = {'C', 'H', 0x02, 0x00, 0x00, mode};
    sendBytes(bytes);
}

void cmdSN() { sendBytes(kSN); }
void cmdLC() { sendBytes(kLC); }
void cmdEscParenG() { sendBytes(kEscParenG); }
void cmdEscParenU() { sendBytes(kEscParenU); }
void cmdEscDollar() { sendBytes(kEscDollar); }

}  // namespace vorl::plugin
