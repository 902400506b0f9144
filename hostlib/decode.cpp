/*
 * Decodes a stream of printer bytes into a listing of commands with their offsets and meanings,
 * together with the problems met, and turns that listing into text. decode() runs a Decoder once
 * over the bytes; it reads by different rules inside and outside a remote block and looks codes up
 * in two tables, whose rows may name a function that explains the parameters. Bytes that start no
 * command gather in an unknown run, which is closed before the next entry is added, so entries
 * stay in offset order. formatListing prints the entries, then the problems, then the one-line
 * summary.
 */
#include "decode.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

namespace vorl::host::decode {

namespace {

using Bytes = std::span<const uint8_t>;

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kMagic[] = {0x00, 0x00, 0x00, 0x1B, 0x01, '@', 'K', 'Z', 'V', ' ', '1', '2', '8', '4',
                              '.',  '4',  0x0A, '@',  'K',  'Z', 'V', ' ', ' ', ' ', ' ', ' ', 0x0A};
// The header of a dummy-data command, which ends a sheet's streamed data.
constexpr uint8_t kDummyHeader[] = {0x1B, '(', 'd', 0xFF, 0x7F};
constexpr size_t kTwoLetterHeader = 4;  // two letters and a 16-bit count
constexpr size_t kEscapeHeader = 5;     // ESC ( letter and a 16-bit count

// Two digits a byte with spaces between, as in "1B 28", and "" for no bytes. The cell holds a
// space, two digits and the final NUL. The functions below fall back on this when parameters do
// not have the shape they expect.
std::string hex(Bytes bytes) {
    std::string out;
    char cell[4];
    for (uint8_t byte : bytes) {
        std::snprintf(cell, sizeof cell, "%s%02X", out.empty() ? "" : " ", byte);
        out += cell;
    }
    return out;
}

// The year has its high byte first, unlike the counts in command headers: 07 E8 is 7 * 256 + 232 =
// 2024. The fields are printed without a range check, so an odd month such as 13 shows as it was
// sent.
std::string timeStamp(Bytes p) {
    if (p.size() != 8 || p[0] != 0) return hex(p);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", p[1] * 256u + p[2], p[3], p[4], p[5], p[6], p[7]);
    return text;
}

// 00 01 gives "black only (mode 01)". A mode past the end of the table keeps its number in the
// text as "unknown mode".
std::string cleaningMode(Bytes p) {
    if (p.size() != 2 || p[0] != 0) return hex(p);
    constexpr std::array<std::string_view, 3> kModes = {"all colors", "black only", "all except black"};
    const std::string code = " (mode " + hex(p.subspan(1)) + ")";
    if (p[1] < kModes.size()) return std::string(kModes[p[1]]) + code;
    return "unknown mode" + code;
}

// The second and third bytes select what is adjusted and the fourth is a signed amount, so FE
// prints as -2. 00 80 00 FE 02 gives "black horizontal, adjustment -2". The last byte is mentioned
// only when it is not 02.
std::string setting(Bytes p) {
    if (p.size() != 5 || p[0] != 0) return hex(p);
    std::string selector;
    if (p[1] == 0x80 && p[2] == 0x00) {
        selector = "black horizontal";
    } else if (p[1] == 0x80 && p[2] == 0x01) {
        selector = "color horizontal";
    } else if (p[1] <= 3 && p[2] <= 1) {
        selector = "bidirectional " + hex(p.subspan(1, 2));
    } else {
        selector = "selector " + hex(p.subspan(1, 2));
    }
    char adjustment[32];
    std::snprintf(adjustment, sizeof adjustment, ", adjustment %+d", static_cast<int8_t>(p[3]));
    std::string out = selector + adjustment;
    if (p[4] != 0x02) out += ", last byte " + hex(p.subspan(4));
    return out;
}

std::string pattern(Bytes p) {
    if (p.size() != 3 || p[0] != 0) return hex(p);
    return "pattern " + hex(p.subspan(1));
}

std::string paperPath(Bytes p) {
    if (p.size() == 3 && p[0] == 0 && p[1] == 1 && p[2] == 1) return "cassette 1";
    return hex(p);
}

// The name starts after a leading zero byte, and unprintable bytes show as '?'. A lone zero byte
// gives an empty name, and the listing then leaves the meaning out.
std::string remoteName(Bytes p) {
    std::string out;
    for (size_t i = 1; i < p.size(); ++i) out += p[i] >= 0x20 && p[i] < 0x7F ? static_cast<char>(p[i]) : '?';
    if (p.empty() || p[0] != 0) return hex(p);
    return out;
}

std::string dummy(Bytes p) {
    const auto nonZero = static_cast<size_t>(std::count_if(p.begin(), p.end(), [](uint8_t b) { return b != 0; }));
    std::string out = std::to_string(p.size()) + " bytes";
    if (nonZero == 0) return out + ", all zero";
    return out + ", " + std::to_string(nonZero) + " not zero";
}

using Meaning = std::string (*)(Bytes params);

struct CommandRow {
    std::string_view code;  // two letters, or the letter after ESC (
    std::string_view name;
    Meaning meaning;  // null: the parameter bytes in hex
};

constexpr CommandRow kTwoLetter[] = {
    {"TI", "time stamp", timeStamp},
    {"JS", "job start", nullptr},
    {"JE", "job end", nullptr},
    {"PP", "paper path", paperPath},
    {"MI", "media and paper", nullptr},
    {"NC", "nozzle check pattern", nullptr},
    {"VI", "version info", nullptr},
    {"LD", "load data", nullptr},
    {"SV", "save settings", nullptr},
    {"CH", "head cleaning", cleaningMode},
    {"DD", "direct data setting", setting},
    {"DT", "dot alignment pattern", pattern},
    {"SN", "SN", nullptr},
    {"LC", "LC", nullptr},
};

constexpr CommandRow kCountedEscape[] = {
    {"R", "start remote block", remoteName},
    {"d", "dummy data", dummy},
    {"v", "relative vertical position", nullptr},
    {"G", "escape G", nullptr},
    {"U", "escape U", nullptr},
};

// Returns a pointer into one of the constant tables, or null for a code that has no row. Callers
// report a null and still list the command.
const CommandRow *findRow(std::span<const CommandRow> rows, std::string_view code) {
    for (const CommandRow &row : rows) {
        if (row.code == code) return &row;
    }
    return nullptr;
}

bool isCapital(uint8_t byte) { return byte >= 'A' && byte <= 'Z'; }

std::string offsetText(size_t offset) { return std::to_string(offset); }

// Walks the bytes once with pos_ as the cursor. A take function returns true after it has moved
// pos_ past something, and false to leave one byte to the unknown run, so the loop in run() moves
// forward on each pass. The bytes are viewed, not copied, and must outlive the run.
class Decoder {
public:
    explicit Decoder(Bytes bytes) : bytes_(bytes) { listing_.size = bytes.size(); }

    Listing run() {
        while (pos_ < bytes_.size()) {
            // Sheet data is tried before any command, because its bytes can look like commands.
            // When there is none, the same position is read as a command.
            if (sheetStep_ == kExpectData && takeSheetData()) continue;
            // A byte that starts no command joins the current unknown run.
            if (!(inRemote_ ? takeRemote() : takeOutside())) ++pos_;
        }
        // A run that reaches the end of the data has no later command to close it.
        flushUnknown();
        if (inRemote_) {
            problem(bytes_.size(), "the remote block opened at offset " + offsetText(remoteStart_) +
                                       " is not closed before the end of the data");
        }
        // A problem can be noted before the unknown run in front of it is closed, which puts the
        // later offset first. The sort is stable, so two problems of one command, such as "outside
        // a remote block" and "unknown two-letter command", keep their order.
        std::stable_sort(listing_.problems.begin(), listing_.problems.end(),
                         [](const Problem &a, const Problem &b) { return a.offset < b.offset; });
        // The listing is moved out, so a Decoder serves for one run.
        return std::move(listing_);
    }

private:
    static constexpr int kExpectData = 3;  // "#1", CR and LF seen: sheet data may follow

    size_t left() const { return bytes_.size() - pos_; }
    // There is no bounds check here: callers compare left() first, and the loop in run()
    // guarantees at(0).
    uint8_t at(size_t i) const { return bytes_[pos_ + i]; }
    bool startsWith(Bytes prefix) const {
        return left() >= prefix.size() &&
               std::equal(prefix.begin(), prefix.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(pos_));
    }

    void problem(size_t offset, std::string message) { listing_.problems.push_back({offset, std::move(message)}); }

    // Closes a run of bytes that started no command.
    void flushUnknown() {
        // This has to run while pos_ still stands at the end of the run, since the length is taken
        // from it. A run of 10 bytes shows its first 8 and " ...", and is reported as one problem,
        // not ten.
        if (unknownStart_ >= pos_ || !unknownOpen_) {
            unknownOpen_ = false;
            return;
        }
        unknownOpen_ = false;
        const size_t length = pos_ - unknownStart_;
        Entry entry;
        entry.offset = unknownStart_;
        entry.length = length;
        entry.kind = Kind::Unknown;
        entry.code = hex(bytes_.subspan(unknownStart_, std::min<size_t>(length, 8))) + (length > 8 ? " ..." : "");
        entry.name = length == 1 ? "unknown byte" : std::to_string(length) + " unknown bytes";
        listing_.entries.push_back(std::move(entry));
        problem(unknownStart_, (length == 1 ? "unknown byte " + hex(bytes_.subspan(unknownStart_, 1))
                                            : std::to_string(length) + " unknown bytes") +
                                   (inRemote_ ? " inside a remote block" : ""));
    }

    // Marks where the run starts, once; run() then moves pos_ on by one byte.
    void markUnknown() {
        if (!unknownOpen_) {
            unknownOpen_ = true;
            unknownStart_ = pos_;
        }
    }

    // Records a command of length bytes at pos_ and moves past it.
    void add(size_t length, std::string code, std::string_view name, std::string meaning) {
        // The run is closed first so that its entry comes before this command. It also stands
        // between two equal commands, which are then not merged across it.
        flushUnknown();
        const Bytes self = bytes_.subspan(pos_, length);
        Entry *last = listing_.entries.empty() ? nullptr : &listing_.entries.back();
        // Identical commands back to back become one entry. For three CR at offsets 10, 11 and 12,
        // the second matches since 10 + 1 * 1 = 11 and the third since 10 + 1 * 2 = 12, giving
        // repeat 3. Comparing with the first copy is enough, as the others equal it.
        if (last != nullptr && last->kind == Kind::Command && last->length == length && last->code == code &&
            last->offset + last->length * last->repeat == pos_ &&
            std::equal(self.begin(), self.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(last->offset))) {
            ++last->repeat;
        } else {
            listing_.entries.push_back(
                {pos_, length, 1, Kind::Command, std::move(code), std::string(name), std::move(meaning), false});
        }
        // Repeats merged into one entry still count one by one here.
        ++listing_.commands;
        pos_ += length;
    }

    // Sheet data is expected only after "#1", CR and LF in an unbroken row. "#1" CR CR LF goes 1,
    // 2, 0, 0 and expects none, while a new "#1" starts again from any step.
    void advanceSheetStep(std::string_view code) {
        if (code == "#1") {
            sheetStep_ = 1;
        } else if (code == "CR" && sheetStep_ == 1) {
            sheetStep_ = 2;
        } else if (code == "LF" && sheetStep_ == 2) {
            sheetStep_ = kExpectData;
        } else {
            sheetStep_ = 0;
        }
    }

    bool takeSheetData() {
        // Cleared first, so sheet data is looked for once after each LF that completes the row.
        sheetStep_ = 0;
        const auto rest = bytes_.subspan(pos_);
        // The data has no length of its own and runs up to the dummy-data header. If that header
        // never comes, the rest of the stream is taken as sheet data. If it stands right here the
        // length is 0, and the header is decoded as a command.
        const auto end = std::search(rest.begin(), rest.end(), std::begin(kDummyHeader), std::end(kDummyHeader));
        const auto length = static_cast<size_t>(end - rest.begin());
        if (length == 0) return false;
        flushUnknown();
        listing_.entries.push_back({pos_, length, 1, Kind::SheetData, "data", "sheet data",
                                    std::to_string(length) + " bytes, sent as they are", false});
        pos_ += length;
        return true;
    }

    // Outside a remote block: escapes, control bytes, the magic string, "#1".
    bool takeOutside() {
        const uint8_t first = at(0);
        if (first == 0x00) {
            // A zero byte is accepted only as the start of the complete magic string; any other
            // one joins the unknown run.
            if (!startsWith(kMagic)) return unknown();
            add(sizeof kMagic, "00 00 00 ESC 01", "magic string", "\"@KZV 1284.4\" \"@KZV     \"");
            advanceSheetStep("magic");
            return true;
        }
        if (first == kEsc) return takeEscape();
        if (first == 0x0D || first == 0x0A || first == 0x0C) {
            const std::string_view code = first == 0x0D ? "CR" : first == 0x0A ? "LF" : "FF";
            const std::string_view name = first == 0x0D ? "carriage return" : first == 0x0A ? "line feed" : "form feed";
            add(1, std::string(code), name, "");
            advanceSheetStep(code);
            return true;
        }
        if (first == '#' && left() >= 2 && at(1) == '1') {
            add(2, "#1", "text", "\"#1\"");
            advanceSheetStep("#1");
            return true;
        }
        // Two capitals are enough to be taken as a command, whether or not the table has them, and
        // the next two bytes are then read as its count.
        if (isCapital(first) && left() >= 2 && isCapital(at(1))) return takeTwoLetter();
        return unknown();
    }

    // Inside a remote block only two-letter commands and its end belong.
    bool takeRemote() {
        // The line ends, "#1" and the magic string have no case here, so inside a block their
        // bytes can end up in an unknown run.
        if (at(0) == kEsc) return takeEscape();
        if (isCapital(at(0)) && left() >= 2 && isCapital(at(1))) return takeTwoLetter();
        return unknown();
    }

    // The returned false tells run() to step over one byte. An unknown byte also breaks the row
    // that leads to sheet data.
    bool unknown() {
        markUnknown();
        sheetStep_ = 0;
        return false;
    }

    // With a header or its parameters cut short there is no known place to resume, so the rest
    // becomes one entry and decoding ends. It returns true because pos_ has already been moved to
    // the end.
    bool truncated(const std::string &what) {
        flushUnknown();
        problem(pos_, what);
        Entry entry{
            pos_, left(), 1, Kind::Unknown, hex(bytes_.subspan(pos_, std::min<size_t>(left(), 8))), "truncated command",
            what, false};
        listing_.entries.push_back(std::move(entry));
        pos_ = bytes_.size();
        return true;
    }

    bool takeEscape() {
        if (left() < 2) return truncated("escape sequence cut off by the end of the data");
        const uint8_t second = at(1);
        if (second == '@') {
            add(2, "ESC @", "reset printer", "");
            sheetStep_ = 0;
            return true;
        }
        if (second == 0x00) {
            if (left() < 4) return truncated("end of a remote block cut off by the end of the data");
            if (at(2) != 0 || at(3) != 0) return unknown();
            // A stray end is reported but still listed and counted as a command.
            if (!inRemote_) problem(pos_, "end of a remote block that was never started");
            inRemote_ = false;
            add(4, "ESC 00 00 00", "end remote block", "");
            sheetStep_ = 0;
            return true;
        }
        if (second == '$') {
            if (left() < 4) return truncated("ESC $ cut off by the end of the data");
            // The low byte comes first: 2C 01 is 44 + 256 * 1 = 300.
            const unsigned position = at(2) + 256u * at(3);
            add(4, "ESC $", "escape $", "position " + std::to_string(position));
            sheetStep_ = 0;
            return true;
        }
        if (second == '(') return takeCountedEscape();
        return unknown();
    }

    bool takeCountedEscape() {
        if (left() < kEscapeHeader) return truncated("ESC ( header cut off: " + std::to_string(left()) + " of 5 bytes");
        const char letter = static_cast<char>(at(2));
        // The count covers the parameters and not the 5 header bytes, so a count of 8 makes a
        // command of 13 bytes.
        const size_t count = at(3) + 256u * at(4);
        const std::string code = std::string("ESC ( ") + (letter >= 0x20 && letter < 0x7F ? letter : '?');
        // This must come before the subspan below, which may not reach past the end of the data.
        if (kEscapeHeader + count > left()) {
            return truncated(code + " count " + std::to_string(count) +
                             " overruns the data: " + std::to_string(left() - kEscapeHeader) + " bytes follow");
        }
        const Bytes params = bytes_.subspan(pos_ + kEscapeHeader, count);
        // The lookup uses the raw letter, while the text in code shows '?' for an unprintable one.
        const CommandRow *row = findRow(kCountedEscape, std::string_view(&letter, 1));
        const size_t start = pos_;
        // The count is known even when the letter is not, so the command is passed over whole and
        // decoding goes on after it.
        if (row == nullptr) {
            flushUnknown();
            problem(start, "unknown escape command " + code);
            add(kEscapeHeader + count, code, "unknown escape command", hex(params));
            sheetStep_ = 0;
            return true;
        }
        if (letter == 'R') {
            // Blocks are not nested: the new start replaces the old one, and a single end closes
            // the block.
            if (inRemote_) {
                flushUnknown();
                problem(start, "remote block started inside the one opened at offset " + offsetText(remoteStart_));
            }
            inRemote_ = true;
            remoteStart_ = start;
            ++listing_.remoteBlocks;
        }
        add(kEscapeHeader + count, code, row->name, row->meaning != nullptr ? row->meaning(params) : hex(params));
        sheetStep_ = 0;
        return true;
    }

    bool takeTwoLetter() {
        const std::string code{static_cast<char>(at(0)), static_cast<char>(at(1))};
        if (left() < kTwoLetterHeader) {
            return truncated(code + " header cut off: " + std::to_string(left()) + " of 4 bytes");
        }
        // "TI" with count bytes 08 00 has 8 parameter bytes and takes 12 bytes in all.
        const size_t count = at(2) + 256u * at(3);
        if (kTwoLetterHeader + count > left()) {
            return truncated(code + " count " + std::to_string(count) +
                             " overruns the data: " + std::to_string(left() - kTwoLetterHeader) + " bytes follow");
        }
        flushUnknown();
        const size_t start = pos_;
        // The command is still decoded and listed as usual after this problem is noted.
        if (!inRemote_) problem(start, "two-letter command " + code + " outside a remote block");
        const Bytes params = bytes_.subspan(pos_ + kTwoLetterHeader, count);
        const CommandRow *row = findRow(kTwoLetter, code);
        if (row == nullptr) problem(start, "unknown two-letter command " + code);
        const std::string_view name = row != nullptr ? row->name : "unknown command";
        std::string meaning = row != nullptr && row->meaning != nullptr ? row->meaning(params) : hex(params);
        add(kTwoLetterHeader + count, code, name, std::move(meaning));
        // add() leaves this command's entry last, whether it was new or merged into a repeat.
        // remoteCommandRuns picks its entries by this flag.
        listing_.entries.back().twoLetter = true;
        sheetStep_ = 0;
        return true;
    }

    Bytes bytes_;
    size_t pos_ = 0;
    bool inRemote_ = false;
    size_t remoteStart_ = 0;
    // 0 to 3: how much of "#1", CR, LF has been seen in a row.
    int sheetStep_ = 0;
    // Needed beside unknownStart_, since 0 is also a valid start offset.
    bool unknownOpen_ = false;
    size_t unknownStart_ = 0;
    Listing listing_;
};

}  // namespace

Listing decode(std::span<const uint8_t> bytes) { return Decoder(bytes).run(); }

std::string formatListing(const Listing &listing) {
    std::string out;
    char line[64];
    for (const Entry &entry : listing.entries) {
        // The offset takes at least 9 columns and the code is padded to 16. Longer codes are not
        // cut and push the name to the right.
        std::snprintf(line, sizeof line, "%9zu  ", entry.offset);
        out += line;
        out += entry.code;
        if (entry.code.size() < 16) out.append(16 - entry.code.size(), ' ');
        out += ' ';
        // The two escaped bytes are a multiplication sign in UTF-8, so a merged entry reads "3 ×
        // line feed".
        if (entry.repeat > 1) out += std::to_string(entry.repeat) + " \xC3\x97 ";
        out += entry.name;
        if (!entry.meaning.empty()) out += ": " + entry.meaning;
        out += '\n';
    }
    for (const Problem &problem : listing.problems) {
        out += "problem at offset " + std::to_string(problem.offset) + ": " + problem.message + "\n";
    }
    out += formatSummary(listing) + "\n";
    return out;
}

// Joins neighbours with the same code even if their parameters differ, which add() keeps apart.
// Entries TI, JS, DT with repeat 2, DT with repeat 1 and JE give "TI JS DT×3 JE". Entries that are
// not two-letter commands are skipped and do not end a run.
std::string remoteCommandRuns(const Listing &listing) {
    std::string remote;
    std::string previous;
    size_t run = 0;
    const auto flush = [&] {
        // At the first entry previous is still empty and run is 0, so nothing is written.
        if (run == 0) return;
        if (!remote.empty()) remote += ' ';
        remote += previous;
        if (run > 1) remote += "\xC3\x97" + std::to_string(run);
    };
    for (const Entry &entry : listing.entries) {
        if (!entry.twoLetter) continue;
        if (entry.code == previous) {
            run += entry.repeat;
            continue;
        }
        flush();
        previous = entry.code;
        run = entry.repeat;
    }
    // The last run has no different code after it to write it out.
    flush();
    return remote;
}

// For empty input this gives "0 bytes, 0 commands, 0 remote blocks, no problems". The command
// count includes escapes and control bytes, so it can exceed the sum of the runs in brackets.
std::string formatSummary(const Listing &listing) {
    const std::string remote = remoteCommandRuns(listing);
    const auto count = [](size_t n, const char *one, const char *many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::string out = count(listing.size, "byte", "bytes") + ", " + count(listing.commands, "command", "commands") +
                      ", " + count(listing.remoteBlocks, "remote block", "remote blocks");
    if (!remote.empty()) out += " (" + remote + ")";
    const size_t problems = listing.problems.size();
    out += problems == 0 ? ", no problems" : ", " + count(problems, "problem", "problems");
    return out;
}

}  // namespace vorl::host::decode
