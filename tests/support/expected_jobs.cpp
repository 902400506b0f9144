/*
 * Builds, in memory, the exact writes each job should produce. Small functions give the bytes of a
 * single command, shared pieces such as the sheet head, job tail and settings frame string these
 * together, and the job functions append them in sending order. Each Bytes entry stands for one
 * write, so where an entry begins and ends matters as much as its content; concat() drops those
 * borders when just the byte stream counts. Apart from the clock helper, which reads the
 * environment, results depend only on the arguments.
 */
#include "tests/support/expected_jobs.h"

#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace vorl::test::expected {

namespace {

// The terminating zero is left out, since length() stops before it.
Bytes text(const char *s) { return Bytes(s, s + std::char_traits<char>::length(s)); }

void add(Writes &w, Bytes b) { w.push_back(std::move(b)); }

Bytes cr() { return {0x0D}; }
Bytes lf() { return {0x0A}; }
Bytes ff() { return {0x0C}; }
// The lettered commands carry a count after their two letters, low byte first, then that many
// bytes: 4 here, 1 in jobEnd(). Adding a data byte means raising the count too.
Bytes jobStart() { return {'J', 'S', 4, 0, 0, 0, 0, 0}; }
Bytes jobEnd() { return {'J', 'E', 1, 0, 0}; }
Bytes paperPath() { return {'P', 'P', 3, 0, 0, 1, 1}; }
Bytes mediaPaperId() { return {'M', 'I', 4, 0, 0, 1, 0, 0}; }
Bytes relVPos() { return {0x1B, '(', 'v', 4, 0, 0xC0, 0, 0, 0}; }

// Two entries of two bytes, not one of four: the resets are expected as separate writes.
void resetTwice(Writes &w) {
    add(w, resetPrinter());
    add(w, resetPrinter());
}

void jobTail(Writes &w) {
    resetTwice(w);
    add(w, startRemote());
    add(w, jobEnd());
    add(w, endRemote());
}

void sheetHead(Writes &w, const LocalTime &time) {
    add(w, magicString());
    resetTwice(w);
    add(w, startRemote());
    add(w, timeStamp(time));
    add(w, jobStart());
}

}  // namespace

// An unset variable, or one that does not start with a number, gives second 0, which is 1970-01-01
// 00:00:00.
LocalTime sourceDateEpochTime() {
    const char *epoch = std::getenv("SOURCE_DATE_EPOCH");
    const std::time_t seconds = epoch != nullptr ? static_cast<std::time_t>(std::strtoll(epoch, nullptr, 10)) : 0;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    // tm counts years from 1900 and months from 0, so 108 and 2 become 2008 and 3.
    return LocalTime{static_cast<uint16_t>(utc.tm_year + 1900),
                     static_cast<uint8_t>(utc.tm_mon + 1),
                     static_cast<uint8_t>(utc.tm_mday),
                     static_cast<uint8_t>(utc.tm_hour),
                     static_cast<uint8_t>(utc.tm_min),
                     static_cast<uint8_t>(utc.tm_sec),
                     0};
}

Bytes magicString() {
    // The leading zeros are listed as bytes because text() would stop at the first of them.
    Bytes b{0, 0, 0, 0x1B, 0x01};
    for (uint8_t c : text("@KZV 1284.4\n@KZV     \n")) b.push_back(c);
    return b;
}
Bytes resetPrinter() { return {0x1B, '@'}; }
Bytes startRemote() {
    // The count of 8 covers the zero that follows it and the seven letters added below.
    Bytes b{0x1B, '(', 'R', 8, 0, 0};
    for (uint8_t c : text("REMOTE1")) b.push_back(c);
    return b;
}
Bytes endRemote() { return {0x1B, 0, 0, 0}; }

// The count of 8 is one zero, two year bytes and five single bytes. The year goes high byte first,
// unlike the count: 2008 is sent as 0x07, 0xD8.
Bytes timeStamp(const LocalTime &t) {
    return {'T',
            'I',
            8,
            0,
            0,
            static_cast<uint8_t>(t.year >> 8),
            static_cast<uint8_t>(t.year & 0xFF),
            t.month,
            t.day,
            t.hour,
            t.minute,
            t.second};
}

// The count of 5 covers the header's last zero and the four data bytes, although each of those is
// a write of its own.
Writes directData(uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4) {
    return {{'D', 'D', 5, 0, 0}, {p1}, {p2}, {p3}, {p4}};
}

Writes dotAlignmentPattern(uint8_t p1, uint8_t p2) { return {{'D', 'T', 3, 0, 0}, {p1}, {p2}}; }

// 0xFF, 0x7F is 32767 with the low byte first, so the count must change along with the size of the
// zero block.
Writes dummyData() { return {{0x1B, '(', 'd', 0xFF, 0x7F}, Bytes(32767, 0)}; }

// Gives 64 writes, 32 times 5 + 32767 bytes, or 1,048,704 in all, which is nearly the whole size
// of a vertical sheet.
Writes dummyRun() {
    Writes w;
    for (int i = 0; i < 32; ++i) append(w, dummyData());
    return w;
}

Writes nozzleCheckJob(const LocalTime &time) {
    Writes w;
    add(w, magicString());
    resetTwice(w);
    add(w, startRemote());
    add(w, timeStamp(time));
    add(w, jobStart());
    add(w, paperPath());
    add(w, {'N', 'C', 2, 0, 0, 0});
    add(w, endRemote());
    add(w, cr());
    add(w, lf());
    add(w, cr());
    add(w, lf());
    add(w, startRemote());
    add(w, {'V', 'I', 2, 0, 0, 0});
    add(w, {'L', 'D', 0, 0});
    add(w, endRemote());
    add(w, ff());
    jobTail(w);
    return w;
}

// The mode is passed through unchecked as the last data byte of the command.
Writes headCleaningJob(const LocalTime &time, uint8_t mode) {
    Writes w;
    add(w, magicString());
    resetTwice(w);
    add(w, startRemote());
    add(w, timeStamp(time));
    add(w, {'C', 'H', 2, 0, 0, mode});
    add(w, endRemote());
    jobTail(w);
    return w;
}

Writes verticalSheet(const LocalTime &time) {
    Writes w;
    sheetHead(w, time);
    add(w, {'S', 'N', 1, 0, 0});
    add(w, mediaPaperId());
    add(w, paperPath());
    add(w, endRemote());
    add(w, {0x1B, '(', 'G', 1, 0, 1});
    add(w, {0x1B, '(', 'U', 5, 0, 0x0C, 0x0C, 0x04, 0xA0, 0x05});
    add(w, relVPos());
    add(w, cr());
    resetTwice(w);
    add(w, startRemote());
    add(w, {'L', 'C', 2, 0, 0, 1});
    const uint8_t patterns[5][2] = {{1, 0}, {2, 0}, {2, 1}, {3, 1}, {4, 1}};
    // Each pair adds three writes, all inside the one remote section opened above.
    for (const auto &p : patterns) append(w, dotAlignmentPattern(p[0], p[1]));
    add(w, endRemote());
    append(w, dummyRun());
    add(w, ff());
    resetTwice(w);
    add(w, startRemote());
    add(w, {'L', 'D', 0, 0});
    add(w, endRemote());
    jobTail(w);
    return w;
}

std::vector<Bytes> filePieces(const Bytes &file, int64_t pieceSize, size_t limit) {
    std::vector<Bytes> pieces;
    const size_t end = std::min(limit, file.size());
    // The lower bound of 1 keeps the loop moving when pieceSize is zero or negative. A 1300-byte
    // file with the default size gives 512, 512 and 276; an empty file or a limit of 0 gives no
    // pieces.
    const auto step = static_cast<size_t>(std::clamp<int64_t>(pieceSize, 1, 512));
    for (size_t at = 0; at < end; at += step) {
        pieces.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at),
                            file.begin() + static_cast<std::ptrdiff_t>(std::min(end, at + step)));
    }
    return pieces;
}

// The pieces are added as they are, so the caller decides how the file is split, normally with
// filePieces().
Writes horizontalSheet(const LocalTime &time, const std::vector<Bytes> &filePieces) {
    Writes w;
    sheetHead(w, time);
    add(w, mediaPaperId());
    add(w, paperPath());
    add(w, endRemote());
    add(w, {0x1B, '$', 'F', 0});
    add(w, relVPos());
    add(w, {'#', '1'});
    add(w, cr());
    add(w, lf());
    for (const Bytes &piece : filePieces) add(w, piece);
    append(w, dummyRun());
    add(w, ff());
    jobTail(w);
    return w;
}

// Two remote sections, first the settings and then SV, each closed and followed by a dummy run and
// two resets. An empty list still gives the whole frame, and no time stamp or job start and end is
// part of it.
Writes settingsFrame(const std::vector<std::array<uint8_t, 4>> &settings) {
    Writes w;
    add(w, magicString());
    resetTwice(w);
    add(w, startRemote());
    for (const auto &s : settings) append(w, directData(s[0], s[1], s[2], s[3]));
    add(w, endRemote());
    append(w, dummyRun());
    resetTwice(w);
    add(w, magicString());
    resetTwice(w);
    add(w, startRemote());
    add(w, {'S', 'V', 0, 0});
    add(w, endRemote());
    append(w, dummyRun());
    resetTwice(w);
    return w;
}

// The cast keeps the two's complement byte: value 1 gives -3, sent as 0xFD, and 4 gives 0. Values
// outside 1 to 7 throw before the table is read.
uint8_t adjustPF(int32_t v) {
    static const int8_t table[7] = {-3, -2, -1, 0, 1, 2, 3};
    if (v < 1 || v > 7) throw std::out_of_range("picker value");
    return static_cast<uint8_t>(table[v - 1]);
}

// The outer steps are wider than in adjustPF(): values 1 and 2 give -4 and -2, sent as 0xFC and
// 0xFE.
uint8_t adjustBiD(int32_t v) {
    static const int8_t table[7] = {-4, -2, -1, 0, 1, 2, 4};
    if (v < 1 || v > 7) throw std::out_of_range("picker value");
    return static_cast<uint8_t>(table[v - 1]);
}

Writes blackSetting(int32_t v) { return settingsFrame({{0x80, 0x00, adjustPF(v), 0x02}}); }
Writes colorSetting(int32_t v) { return settingsFrame({{0x80, 0x01, adjustPF(v), 0x02}}); }

// Five values fill eight commands: the first, fourth and fifth are each sent twice, under second
// bytes 0 and 1, while the second and third share first byte 1.
Writes bidSetting(const std::array<int32_t, 5> &v) {
    return settingsFrame({{0, 0, adjustBiD(v[0]), 2},
                          {0, 1, adjustBiD(v[0]), 2},
                          {1, 0, adjustBiD(v[1]), 2},
                          {1, 1, adjustBiD(v[2]), 2},
                          {2, 0, adjustBiD(v[3]), 2},
                          {2, 1, adjustBiD(v[3]), 2},
                          {3, 0, adjustBiD(v[4]), 2},
                          {3, 1, adjustBiD(v[4]), 2}});
}

Bytes concat(const Writes &writes) {
    Bytes out;
    for (const Bytes &b : writes) out.insert(out.end(), b.begin(), b.end());
    return out;
}

// The two lists must be different objects, because a vector cannot insert a range of its own
// elements.
void append(Writes &to, const Writes &more) { to.insert(to.end(), more.begin(), more.end()); }

}  // namespace vorl::test::expected
