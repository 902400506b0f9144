// The printer jobs as the printer must receive them, built independently of
// the plug-in from the command tables: one entry per write, in order.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorl.h"

namespace vorl::test::expected {

using Bytes = std::vector<uint8_t>;
using Writes = std::vector<Bytes>;

// The time stamp a host shows the plug-in when SOURCE_DATE_EPOCH is set: that
// second, read as UTC (0 when it is unset), for the test programs that build
// the jobs a run with that variable sends.
LocalTime sourceDateEpochTime();

// Commands as sent in one write each (multi-write commands give their writes).
Bytes magicString();
Bytes resetPrinter();
Bytes startRemote();
Bytes endRemote();
Bytes timeStamp(const LocalTime &time);
Writes directData(uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4);  // 5 writes
Writes dotAlignmentPattern(uint8_t p1, uint8_t p2);                 // 3 writes
Writes dummyData();                                                 // 2 writes
Writes dummyRun();                                                  // 32 x dummyData

Writes nozzleCheckJob(const LocalTime &time);                 // 23 writes, 139 bytes
Writes headCleaningJob(const LocalTime &time, uint8_t mode);  // 12 writes, 92 bytes
Writes verticalSheet(const LocalTime &time);                  // 1,048,932 bytes
// The first `limit` bytes of a sheet file as the plug-in sends them: one
// write per read of 512 bytes, or of pieceSize when the host gives less.
std::vector<Bytes> filePieces(const Bytes &file, int64_t pieceSize = 512, size_t limit = SIZE_MAX);
// A horizontal sheet whose file arrives in the given pieces (one write each).
Writes horizontalSheet(const LocalTime &time, const std::vector<Bytes> &filePieces);
// The settings frame around direct-data commands given as four data bytes each.
Writes settingsFrame(const std::vector<std::array<uint8_t, 4>> &settings);
// Frames the writers send for picker values 1..7.
Writes blackSetting(int32_t pickerValue);
Writes colorSetting(int32_t pickerValue);
Writes bidSetting(const std::array<int32_t, 5> &pickerValues);

// Adjustment bytes by picker value.
uint8_t adjustPF(int32_t pickerValue);
uint8_t adjustBiD(int32_t pickerValue);

Bytes concat(const Writes &writes);
void append(Writes &to, const Writes &more);

}  // namespace vorl::test::expected
