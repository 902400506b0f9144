/*
 * Composes the printer streams for the alignment sheets and for storing the corrections, out of
 * the cmd encoders. Both sheets open a job in a remote block, send their body, feed the page out
 * and close with sendJobTail. The settings writers turn picker values into signed adjustments
 * through the tables and share sendSettingsFrame, which sends the settings in one remote block and
 * the save command in a later one.
 */
#include "commands/alignment_sheets.h"

#include "core/context.h"
#include "printer/encoders.h"

namespace vorl::plugin {

// The default picker value 4 reads index 3, which is 0 in both tables, so an untouched picker
// sends no change.
const int8_t headAlignmentAdjustPF[kPickerMax] = {-3, -2, -1, 0, 1, 2, 3};
// Not linear at its ends: 1 and 7 move by 4.
const int8_t headAlignmentAdjustBiD[kPickerMax] = {-4, -2, -1, 0, 1, 2, 4};

namespace {

inline constexpr int kDummyRun = 32;

// Single characters rather than a string literal, which would add a terminating null to the array.
constexpr uint8_t kSheetLabel[] = {'#', '1'};

// Pattern sets #1 to #5 of the vertical sheet.
constexpr uint8_t kDotPatterns[][2] = {{1, 0}, {2, 0}, {2, 1}, {3, 1}, {4, 1}};

// Selector pairs of the eight bidirectional settings and the picker feeding each.
struct BiDSetting {
    uint8_t selector1;
    uint8_t selector2;
    int picker;
};
// Pickers 0, 3 and 4 feed two settings each, pickers 1 and 2 one each. The picker indexes must
// stay below kBiDPickerCount.
constexpr BiDSetting kBiDSettings[] = {
    {0, 0, 0}, {0, 1, 0}, {1, 0, 1}, {1, 1, 2}, {2, 0, 3}, {2, 1, 3}, {3, 0, 4}, {3, 1, 4},
};

constexpr uint8_t kPFSelector = 0x80;
constexpr uint8_t kBlackSelector = 0x00;
constexpr uint8_t kColorSelector = 0x01;
constexpr uint8_t kSettingTail = 0x02;

// Conversion is modulo 256, giving the two's complement byte: -3 becomes 0xFD.
uint8_t byteOf(int8_t value) { return static_cast<uint8_t>(value); }

// Out-of-range values never reach here (the pages refuse them); they map to
// "no change" rather than a read outside the table.
int8_t adjustment(const int8_t (&table)[kPickerMax], int32_t value) {
    return pickerValueValid(value) ? table[value - kPickerMin] : 0;
}

void resetTwice() {
    cmdResetPrinter();
    cmdResetPrinter();
}

void dummyRun() {
    for (int i = 0; i < kDummyRun; ++i) cmdDummyData();
}

void setRelVPos() { cmdSetRelVPos2(0x04, 0x00, 0xC0, 0x00, 0x00, 0x00); }

void sendJobTail() {
    resetTwice();
    cmdStartRemote();
    cmdJobEnd();
    cmdEndRemote();
}

// Without a context or a readable file it returns silently and the caller goes on with the rest of
// the sheet. A failed read ends the data just as the end of the file does. With full reads, 1200
// bytes go out as 512, 512 and 176.
void streamSheetFile(const char *path) {
    if (!haveContext()) return;
    const int32_t handle = zuvResOpen(path);
    if (handle < 0) return;
    uint8_t buffer[kSheetReadSize];
    for (;;) {
        const int32_t count = zuvResRead(handle, buffer, kSheetReadSize);
        if (count <= 0) break;
        // A host that claims more than it was asked for is held to the buffer.
        PrintStream(buffer, count < kSheetReadSize ? count : kSheetReadSize);
    }
    // Reached however the loop ends, which keeps the rule of one resClose for each successful
    // resOpen.
    zuvResClose(handle);
}

// writeSettings runs inside the first remote block and may send several commands; the single
// cmdSaveData afterwards follows them all.
template <typename WriteSettings>
void sendSettingsFrame(WriteSettings writeSettings) {
    cmdMagicString();
    resetTwice();
    cmdStartRemote();
    writeSettings();
    cmdEndRemote();
    dummyRun();
    resetTwice();
    cmdMagicString();
    resetTwice();
    cmdStartRemote();
    cmdSaveData();
    cmdEndRemote();
    dummyRun();
    resetTwice();
}

}  // namespace

void printHeadAlignmentCheckSheetBiD() {
    cmdMagicString();
    resetTwice();
    cmdStartRemote();
    cmdTimeStamp();
    cmdJobStart();
    cmdSN();
    cmdSetMediaPaperID(0x01, 0x00, 0x00);
    cmdSetPaperPathCassette1();
    cmdEndRemote();
    cmdEscParenG();
    cmdEscParenU();
    setRelVPos();
    cmdCarriageReturn();
    resetTwice();
    cmdStartRemote();
    cmdLC();
    for (const auto &pattern : kDotPatterns) cmdDotAligmentPattern(pattern[0], pattern[1]);
    cmdEndRemote();
    dummyRun();
    cmdFormFeed();
    resetTwice();
    cmdStartRemote();
    cmdLoadData();
    cmdEndRemote();
    sendJobTail();
}

void printHeadAlignmentCheckSheetPFBlackColor(const char *path) {
    cmdMagicString();
    resetTwice();
    cmdStartRemote();
    cmdTimeStamp();
    cmdJobStart();
    cmdSetMediaPaperID(0x01, 0x00, 0x00);
    cmdSetPaperPathCassette1();
    cmdEndRemote();
    cmdEscDollar();
    setRelVPos();
    sendBytes(kSheetLabel);
    cmdCarriageReturn();
    cmdLineFeed();
    streamSheetFile(path);
    // From here on nothing depends on the file, so the page is fed out and the job ended even when
    // no data was streamed.
    dummyRun();
    cmdFormFeed();
    sendJobTail();
}

void commitHeadAlignmentSettingPF(int8_t p1, int8_t p2, int8_t p3, int8_t p4) {
    sendSettingsFrame([&] { cmdDirectData(byteOf(p1), byteOf(p2), byteOf(p3), byteOf(p4)); });
}

namespace {

// Color with picker value 2 sends 0x80, 0x01, 0xFE, 0x02. The selector 0x80 passes through int8_t
// as -128 and byteOf turns it back into 0x80.
void commitPF(uint8_t selector, const Picker *pickers) {
    commitHeadAlignmentSettingPF(static_cast<int8_t>(kPFSelector), static_cast<int8_t>(selector),
                                 adjustment(headAlignmentAdjustPF, pickers[0].value),
                                 static_cast<int8_t>(kSettingTail));
}

}  // namespace

void commitHeadAlignmentSettingBlack(const Picker *pickers) { commitPF(kBlackSelector, pickers); }

void commitHeadAlignmentSettingColor(const Picker *pickers) { commitPF(kColorSelector, pickers); }

// Reads pickers[0] to pickers[4], so the array needs five entries. A value of 7 in pickers[0]
// gives adjustment 4 and sends 0, 0, 4, 2 and then 0, 1, 4, 2.
void commitHeadAlignmentSettingBiD(const Picker *pickers) {
    sendSettingsFrame([&] {
        for (const BiDSetting &setting : kBiDSettings) {
            cmdDirectData(setting.selector1, setting.selector2,
                          byteOf(adjustment(headAlignmentAdjustBiD, pickers[setting.picker].value)), kSettingTail);
        }
    });
}

}  // namespace vorl::plugin
