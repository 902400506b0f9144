// The alignment sheets and the settings writers that store the corrections
// read off them in the printer.
#pragma once

#include <cstdint>

#include "vorl.h"

namespace vorl::plugin {

inline constexpr int32_t kPickerMin = 1;
inline constexpr int32_t kPickerMax = 7;
inline constexpr int32_t kSheetReadSize = 512;
inline constexpr int kBiDPickerCount = 5;

// Signed adjustments by picker value 1..7 (index value - 1).
extern const int8_t headAlignmentAdjustPF[kPickerMax];
extern const int8_t headAlignmentAdjustBiD[kPickerMax];

constexpr bool pickerValueValid(int32_t value) { return value >= kPickerMin && value <= kPickerMax; }

// The vertical sheet: five dot alignment patterns requested from the printer.
void printHeadAlignmentCheckSheetBiD();
// A horizontal sheet: the file at path streamed unchanged between a fixed head
// and tail. A path that cannot be opened sends the sheet without its data.
void printHeadAlignmentCheckSheetPFBlackColor(const char *path);

// The settings frame with one direct-data command carrying the four bytes.
void commitHeadAlignmentSettingPF(int8_t p1, int8_t p2, int8_t p3, int8_t p4);
// Writers of the corrections; they read pickers[0].value (black, color) or
// the first five picker values (bidirectional), which must be 1..7.
void commitHeadAlignmentSettingBlack(const Picker *pickers);
void commitHeadAlignmentSettingColor(const Picker *pickers);
void commitHeadAlignmentSettingBiD(const Picker *pickers);

}  // namespace vorl::plugin
