/*
 * Splits a printer byte stream into commands, sheet data and unknown runs, and renders the result
 * as text. Fed bytes go to a parse loop, which picks a reader by whether a remote block is open
 * and whether sheet data may follow. A reader either takes a whole command, asks for more bytes,
 * or leaves one byte to the unknown run. Finished entries pass through a single pending slot,
 * where repeats are merged, and then to the sink or the listing. Since the last entry, the open
 * unknown run and the last command run are held back, the result is complete only after finish().
 */
#include "hostlib/text/decode.h"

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

std::string hex(Bytes bytes) {
    std::string out;
    // Room for a space, two digits and the closing null: 1B 40 becomes "1B 40", the first cell
    // going without the space.
    char cell[4];
    for (uint8_t byte : bytes) {
        std::snprintf(cell, sizeof cell, "%s%02X", out.empty() ? "" : " ", byte);
        out += cell;
    }
    return out;
}

std::string timeStamp(Bytes p) {
    // Any other shape is shown as plain hex, so unexpected parameters stay visible instead of
    // being misread. The other readers of parameters follow the same rule.
    if (p.size() != 8 || p[0] != 0) return hex(p);
    char text[32];
    // The year has its high byte first, unlike the counts in command headers: 07 D8 is 7 * 256 +
    // 216 = 2008. The fields are not range-checked, but even the largest bytes give 25 characters,
    // which fit in text.
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", p[1] * 256u + p[2], p[3], p[4], p[5], p[6], p[7]);
    return text;
}

std::string cleaningMode(Bytes p) {
    if (p.size() != 2 || p[0] != 0) return hex(p);
    constexpr std::array<std::string_view, 3> kModes = {"all colors", "black only", "all except black"};
    const std::string code = " (mode " + hex(p.subspan(1)) + ")";
    // The raw mode stays beside the words: 00 01 gives "black only (mode 01)", while 00 03 lies
    // past the table and gives "unknown mode (mode 03)".
    if (p[1] < kModes.size()) return std::string(kModes[p[1]]) + code;
    return "unknown mode" + code;
}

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
    // The byte is read as signed and printed with its sign: 02 gives +2, FE gives -2.
    std::snprintf(adjustment, sizeof adjustment, ", adjustment %+d", static_cast<int8_t>(p[3]));
    std::string out = selector + adjustment;
    // Only a last byte other than 02 is mentioned, which keeps the usual line short.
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

std::string remoteName(Bytes p) {
    std::string out;
    // Bytes outside printable ASCII become '?', so a name cannot break the one-line form of an
    // entry. The leading zero byte is skipped.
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

// A row only adds a name and a reading of the parameters. A pair of capitals not listed here is
// still framed by its count, but is also reported as a problem.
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

// As above, a letter not listed is still passed over whole by its count and reported. Opening a
// remote block does not depend on this table but on the letter R in takeCountedEscape().
constexpr CommandRow kCountedEscape[] = {
    {"R", "start remote block", remoteName},
    {"d", "dummy data", dummy},
    {"v", "relative vertical position", nullptr},
    {"G", "escape G", nullptr},
    {"U", "escape U", nullptr},
};

const CommandRow *findRow(std::span<const CommandRow> rows, std::string_view code) {
    for (const CommandRow &row : rows) {
        if (row.code == code) return &row;
    }
    // Null means the code is unknown; otherwise the pointer leads into one of the constant tables
    // and stays valid.
    return nullptr;
}

bool isCapital(uint8_t byte) { return byte >= 'A' && byte <= 'Z'; }

std::string offsetText(size_t offset) { return std::to_string(offset); }

// The longest command there can be: a five-byte header and a 16-bit count.
constexpr size_t kMaxCommand = kEscapeHeader + 0xFFFF;
// Sheet data ends at a dummy-data header; this many of its last bytes wait
// for the next piece, as they may be the start of one.
constexpr size_t kHeaderTail = sizeof kDummyHeader - 1;

// Where the dummy-data header starts in bytes, or bytes.size().
size_t findDummyHeader(Bytes bytes) {
    size_t from = 0;
    while (from < bytes.size()) {
        const void *found = std::memchr(bytes.data() + from, kEsc, bytes.size() - from);
        if (found == nullptr) return bytes.size();
        const size_t at = static_cast<size_t>(static_cast<const uint8_t *>(found) - bytes.data());
        const size_t have = std::min(sizeof kDummyHeader, bytes.size() - at);
        // A header cut by the end of the bytes counts as not found. takeSheetData() holds the last
        // bytes back, so it is seen whole in the next window.
        if (have < sizeof kDummyHeader) return bytes.size();
        if (std::memcmp(bytes.data() + at, kDummyHeader, sizeof kDummyHeader) == 0) return at;
        // This ESC belongs to the data, so the search goes on right behind it.
        from = at + 1;
    }
    return bytes.size();
}

}  // namespace

// Reads the stream piece by piece. A piece is parsed where it lies; only a
// command cut by the end of a piece is kept (at most kMaxCommand bytes) and
// completed from the next one, so the result does not depend on the cuts
// and memory does not grow with the stream. Each entry goes to the sink
// once nothing can change it any more (the last one can still repeat).
class StreamDecoder::Decoder {
public:
    explicit Decoder(EntrySink sink) : sink_(std::move(sink)) {}

    void feed(Bytes piece) {
        // Counts bytes as they arrive, ahead of pos_ by whatever is still carried over.
        listing_.size += piece.size();
        while (!piece.empty()) {
            // With nothing carried over, the piece is parsed without a copy and only its unused
            // tail is kept.
            if (carry_.empty()) {
                const size_t used = parse(piece, false);
                carry_.assign(piece.begin() + static_cast<std::ptrdiff_t>(used), piece.end());
                return;
            }
            // Tops carry_ up to one longest command. A carry of 65540 bytes holds any command
            // whole, so parse() uses some of it and the loop moves on. With 3 bytes carried and a
            // piece of 100000, 65537 are taken; if parse() then uses them all, the other 34463 are
            // parsed in place.
            const size_t take = std::min(piece.size(), kMaxCommand - std::min(kMaxCommand, carry_.size()));
            carry_.insert(carry_.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(take));
            piece = piece.subspan(take);
            const size_t used = parse(carry_, false);
            // From here window_ no longer matches carry_, so at() and here() must not be used
            // until parse() sets a new window.
            carry_.erase(carry_.begin(), carry_.begin() + static_cast<std::ptrdiff_t>(used));
        }
    }

    Listing finish() {
        // The final parse no longer waits: a command that is still cut becomes a "truncated
        // command" entry.
        parse(carry_, true);
        carry_.clear();
        if (sheetLength_ > 0) endSheet();
        // Must come after the final parse, which may have lengthened the run. It works from
        // unknownHead_ because the bytes themselves are gone by now.
        flushUnknown();
        if (inRemote_) {
            problem(listing_.size, "the remote block opened at offset " + offsetText(remoteStart_) +
                                       " is not closed before the end of the data");
        }
        // The pending entry goes out before flushRun(), as emit() may still add it to the last
        // run.
        if (pending_) emit(std::move(*pending_));
        pending_.reset();
        flushRun();
        // Problems are not always found in offset order. With unknown bytes at 10 and 11 and a
        // stray block end at 12, the problem at 12 is recorded first, because the unknown run is
        // closed only when add() follows. The stable sort keeps problems at one offset in the
        // order found.
        std::stable_sort(listing_.problems.begin(), listing_.problems.end(),
                         [](const Problem &a, const Problem &b) { return a.offset < b.offset; });
        // The listing is moved out, so finish() is the last call on a decoder.
        return std::move(listing_);
    }

private:
    static constexpr int kExpectData = 3;  // "#1", CR and LF seen: sheet data may follow

    // Parses window, which starts at pos_; returns how many of its bytes are
    // used. Unless final, stops before a command the window does not hold
    // whole.
    size_t parse(Bytes window, bool final) {
        window_ = window;
        // pos_ counts from the start of the whole stream. It stops at the first unused byte, which
        // is where the next window has to begin.
        base_ = pos_;
        final_ = final;
        needMore_ = false;
        while (pos_ < end()) {
            if (sheetStep_ == kExpectData) {
                const bool took = takeSheetData();
                if (needMore_) break;
                // False without needMore_ means that a dummy-data header comes at once, with no
                // data before it; the same byte is then read as an ordinary command below.
                if (took) continue;
            }
            // A byte that starts no command joins the current unknown run.
            const bool took = inRemote_ ? takeRemote() : takeOutside();
            if (needMore_) break;
            // Here unknown() has already opened the run at or before this byte. Moving on by a
            // single byte lets a command that starts at the next one be found.
            if (!took) {
                if (unknownHead_.size() < kUnknownHead) unknownHead_.push_back(at(0));
                ++pos_;
            }
        }
        return pos_ - base_;
    }

    static constexpr size_t kUnknownHead = 8;  // bytes of an unknown run shown in its code

    size_t end() const { return base_ + window_.size(); }
    size_t left() const { return end() - pos_; }
    // Counts from pos_, without a bounds check: callers compare left() first. The same holds for
    // here(), whose view lasts only as long as the window.
    uint8_t at(size_t i) const { return window_[pos_ - base_ + i]; }
    Bytes here(size_t length) const { return window_.subspan(pos_ - base_, length); }

    // True when fewer than n bytes are left and more may come: the caller
    // returns at once, having changed nothing, and waits for them.
    bool waitFor(size_t n) {
        // In the final parse this never waits, so false does not promise n bytes; callers test
        // left() again.
        if (final_ || left() >= n) return false;
        needMore_ = true;
        return true;
    }

    void problem(size_t offset, std::string message) {
        if (listing_.problems.size() < kMaxKeptProblems) {
            listing_.problems.push_back({offset, std::move(message)});
        } else {
            ++listing_.droppedProblems;
        }
    }

    // Keeps the newest entry back so that add() can still raise its repeat. The entry before it is
    // settled and goes out.
    void push(Entry entry) {
        if (pending_) emit(std::move(*pending_));
        pending_ = std::move(entry);
    }

    void emit(Entry entry) {
        // Only two-letter entries touch the run, so other commands or a block end in between do
        // not split it. Two DT entries with different parameters and repeats of 1 and 4 add up to
        // DT×5.
        if (entry.twoLetter) {
            if (entry.code != runCode_) {
                // The old run must be written before runCode_ is replaced.
                flushRun();
                runCode_ = entry.code;
            }
            runCount_ += entry.repeat;
        }
        if (sink_) {
            sink_(entry);
        } else {
            listing_.entries.push_back(std::move(entry));
        }
    }

    // The two-letter commands in order, a run of one written once with its count.
    void flushRun() {
        // Zero means no run is open, as before the first two-letter command.
        if (runCount_ == 0) return;
        if (!listing_.remoteRuns.empty()) listing_.remoteRuns += ' ';
        listing_.remoteRuns += runCode_;
        // The bytes C3 97 are the multiplication sign in UTF-8.
        if (runCount_ > 1) listing_.remoteRuns += "\xC3\x97" + std::to_string(runCount_);
        runCount_ = 0;
    }

    // Closes a run of bytes that started no command.
    void flushUnknown() {
        // Callers need not know whether a run is open; without one this only resets the state.
        if (unknownStart_ >= pos_ || !unknownOpen_) {
            unknownOpen_ = false;
            unknownHead_.clear();
            return;
        }
        unknownOpen_ = false;
        const size_t length = pos_ - unknownStart_;
        Entry entry;
        entry.offset = unknownStart_;
        entry.length = length;
        entry.kind = Kind::Unknown;
        // At most eight bytes are shown: a run of 12 gives those eight and " ...".
        entry.code = hex(unknownHead_) + (length > kUnknownHead ? " ..." : "");
        entry.name = length == 1 ? "unknown byte" : std::to_string(length) + " unknown bytes";
        // An open run that has moved past its start holds at least one byte here, as parse()
        // stores it before advancing. It has to be read before the clear below.
        const std::string first = hex(Bytes(unknownHead_).first(1));
        unknownHead_.clear();
        push(std::move(entry));
        problem(unknownStart_, (length == 1 ? "unknown byte " + first : std::to_string(length) + " unknown bytes") +
                                   (inRemote_ ? " inside a remote block" : ""));
    }

    void markUnknown() {
        // Later bytes of the same run change nothing here, as its length follows from pos_ when it
        // is closed.
        if (!unknownOpen_) {
            unknownOpen_ = true;
            unknownStart_ = pos_;
            unknownHead_.clear();
        }
    }

    // Records a command of length bytes at pos_ and moves past it.
    void add(size_t length, std::string code, std::string_view name, std::string meaning, bool twoLetter = false) {
        // Has to run before pos_ moves, since the run ends at pos_. It may also replace pending_,
        // so last is taken only afterwards.
        flushUnknown();
        const Bytes self = here(length);
        Entry *last = pending_ ? &*pending_ : nullptr;
        // A repeat must follow directly and match byte for byte. A one-byte CR at offset 40 with
        // repeat 3 ends at 40 + 1 * 3 = 43, so another CR at 43 makes it 4. The kind test comes
        // first, because lastBytes_ describes the last command and not a sheet or unknown entry.
        if (last != nullptr && last->kind == Kind::Command && last->length == length && last->code == code &&
            last->offset + last->length * last->repeat == pos_ &&
            std::equal(self.begin(), self.end(), lastBytes_.begin(), lastBytes_.end())) {
            ++last->repeat;
        } else {
            push({pos_, length, 1, Kind::Command, std::move(code), std::string(name), std::move(meaning), twoLetter});
            lastBytes_.assign(self.begin(), self.end());
        }
        ++listing_.commands;
        pos_ += length;
    }

    // Sheet data is expected only after "#1", CR and LF directly in a row. Anything else starts
    // over, so commands that do not come through here set sheetStep_ to 0 themselves.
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

    // Sheet data runs to the next dummy-data header, however many pieces it
    // spans; one entry for all of it.
    bool takeSheetData() {
        const Bytes rest = here(left());
        const size_t length = findDummyHeader(rest);
        if (length == rest.size() && !final_) {
            // Without a header in sight, all but the last four bytes are certain to be data: of 10
            // bytes, 6 are taken and 4 wait. sheetStep_ stays as it is, so the next round comes
            // back here.
            const size_t sure = rest.size() - std::min(rest.size(), kHeaderTail);
            if (sure == 0) {
                needMore_ = true;
                return false;
            }
            startSheet();
            sheetLength_ += sure;
            pos_ += sure;
            return true;
        }
        // Either the header was found, or this is the final parse and the data runs to the end of
        // the stream.
        sheetStep_ = 0;
        // No data at all makes no entry. If earlier pieces already held some, a header at the
        // first byte still has to close the sheet.
        if (length == 0 && sheetLength_ == 0) return false;
        startSheet();
        sheetLength_ += length;
        pos_ += length;
        endSheet();
        return true;
    }

    void startSheet() {
        // A length above zero marks the sheet as open, so this must be called before the length is
        // raised.
        if (sheetLength_ > 0) return;
        flushUnknown();
        sheetStart_ = pos_;
    }

    void endSheet() {
        // Pushed directly rather than through add(), so sheet data is not counted as a command and
        // never merges as a repeat.
        push({sheetStart_, sheetLength_, 1, Kind::SheetData, "data", "sheet data",
              std::to_string(sheetLength_) + " bytes, sent as they are", false});
        sheetLength_ = 0;
        sheetStep_ = 0;
    }

    // Outside a remote block: escapes, control bytes, the magic string, "#1".
    bool takeOutside() {
        const uint8_t first = at(0);
        if (first == 0x00) {
            if (left() < sizeof kMagic) {
                const Bytes have = here(left());
                // Waits only while every byte so far fits the magic string; a zero byte followed
                // by something else is unknown at once.
                if (std::equal(have.begin(), have.end(), std::begin(kMagic)) && waitFor(sizeof kMagic)) return false;
                return unknown();
            }
            if (!std::equal(std::begin(kMagic), std::end(kMagic), here(sizeof kMagic).begin())) return unknown();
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
        if (first == '#' || isCapital(first)) {
            // A lone '#' or capital at the end of a piece may be half of a pair. Deciding now
            // would make the result depend on the cut.
            if (waitFor(2)) return false;
        }
        if (first == '#' && left() >= 2 && at(1) == '1') {
            add(2, "#1", "text", "\"#1\"");
            advanceSheetStep("#1");
            return true;
        }
        // Any two capitals are taken as a command, listed or not.
        if (isCapital(first) && left() >= 2 && isCapital(at(1))) return takeTwoLetter();
        return unknown();
    }

    // Inside a remote block only two-letter commands and its end belong.
    bool takeRemote() {
        if (at(0) == kEsc) return takeEscape();
        if (isCapital(at(0)) && waitFor(2)) return false;
        if (isCapital(at(0)) && left() >= 2 && isCapital(at(1))) return takeTwoLetter();
        return unknown();
    }

    bool unknown() {
        markUnknown();
        // An unknown byte also breaks the sequence that leads to sheet data.
        sheetStep_ = 0;
        // Returned as the caller's own result, which makes parse() take the byte into the run.
        return false;
    }

    // Reached only in the final parse, as waitFor() would otherwise have asked for more.
    // Everything left goes into one entry, because without the whole command there is no telling
    // where the next would start.
    bool truncated(const std::string &what) {
        flushUnknown();
        problem(pos_, what);
        push(
            {pos_, left(), 1, Kind::Unknown, hex(here(std::min<size_t>(left(), 8))), "truncated command", what, false});
        pos_ = end();
        return true;
    }

    bool takeEscape() {
        if (waitFor(2)) return false;
        if (left() < 2) return truncated("escape sequence cut off by the end of the data");
        const uint8_t second = at(1);
        if (second == '@') {
            add(2, "ESC @", "reset printer", "");
            sheetStep_ = 0;
            return true;
        }
        if (second == 0x00) {
            if (waitFor(4)) return false;
            if (left() < 4) return truncated("end of a remote block cut off by the end of the data");
            // Only the ESC joins the unknown run; the bytes after it are looked at afresh.
            if (at(2) != 0 || at(3) != 0) return unknown();
            if (!inRemote_) problem(pos_, "end of a remote block that was never started");
            // The only place where a block is closed.
            inRemote_ = false;
            add(4, "ESC 00 00 00", "end remote block", "");
            sheetStep_ = 0;
            return true;
        }
        if (second == '$') {
            if (waitFor(4)) return false;
            if (left() < 4) return truncated("ESC $ cut off by the end of the data");
            // Low byte first: 34 01 is 52 + 256 = 308.
            const unsigned position = at(2) + 256u * at(3);
            add(4, "ESC $", "escape $", "position " + std::to_string(position));
            sheetStep_ = 0;
            return true;
        }
        if (second == '(') return takeCountedEscape();
        return unknown();
    }

    bool takeCountedEscape() {
        if (waitFor(kEscapeHeader)) return false;
        if (left() < kEscapeHeader) return truncated("ESC ( header cut off: " + std::to_string(left()) + " of 5 bytes");
        const char letter = static_cast<char>(at(2));
        const size_t count = at(3) + 256u * at(4);
        // Nothing has been changed up to here, so the command can be read again from its first
        // byte once more data is there.
        if (waitFor(kEscapeHeader + count)) return false;
        const std::string code = std::string("ESC ( ") + (letter >= 0x20 && letter < 0x7F ? letter : '?');
        if (kEscapeHeader + count > left()) {
            return truncated(code + " count " + std::to_string(count) +
                             " overruns the data: " + std::to_string(left() - kEscapeHeader) + " bytes follow");
        }
        const Bytes params = here(kEscapeHeader + count).subspan(kEscapeHeader);
        const CommandRow *row = findRow(kCountedEscape, std::string_view(&letter, 1));
        const size_t start = pos_;
        if (row == nullptr) {
            // Closing the unknown run first puts its problem and entry ahead of this command's.
            flushUnknown();
            problem(start, "unknown escape command " + code);
            add(kEscapeHeader + count, code, "unknown escape command", hex(params));
            sheetStep_ = 0;
            return true;
        }
        if (letter == 'R') {
            if (inRemote_) {
                flushUnknown();
                problem(start, "remote block started inside the one opened at offset " + offsetText(remoteStart_));
            }
            // Blocks do not nest: an inner start takes the place of the open one, both are
            // counted, and a single end closes them.
            inRemote_ = true;
            remoteStart_ = start;
            ++listing_.remoteBlocks;
        }
        add(kEscapeHeader + count, code, row->name, row->meaning != nullptr ? row->meaning(params) : hex(params));
        sheetStep_ = 0;
        return true;
    }

    bool takeTwoLetter() {
        if (waitFor(kTwoLetterHeader)) return false;
        const std::string code{static_cast<char>(at(0)), static_cast<char>(at(1))};
        if (left() < kTwoLetterHeader) {
            return truncated(code + " header cut off: " + std::to_string(left()) + " of 4 bytes");
        }
        // Low byte first, and without the header: 05 00 means five parameter bytes, so the command
        // takes nine.
        const size_t count = at(2) + 256u * at(3);
        if (waitFor(kTwoLetterHeader + count)) return false;
        if (kTwoLetterHeader + count > left()) {
            return truncated(code + " count " + std::to_string(count) +
                             " overruns the data: " + std::to_string(left() - kTwoLetterHeader) + " bytes follow");
        }
        flushUnknown();
        const size_t start = pos_;
        // Reported, yet still decoded by its count, so that one misplaced command does not turn
        // its parameters into unknown bytes.
        if (!inRemote_) problem(start, "two-letter command " + code + " outside a remote block");
        const Bytes params = here(kTwoLetterHeader + count).subspan(kTwoLetterHeader);
        const CommandRow *row = findRow(kTwoLetter, code);
        if (row == nullptr) problem(start, "unknown two-letter command " + code);
        const std::string_view name = row != nullptr ? row->name : "unknown command";
        std::string meaning = row != nullptr && row->meaning != nullptr ? row->meaning(params) : hex(params);
        // The last argument lets emit() count the command in remoteRuns, even outside a block.
        add(kTwoLetterHeader + count, code, name, std::move(meaning), true);
        sheetStep_ = 0;
        return true;
    }

    EntrySink sink_;
    Listing listing_;
    std::vector<uint8_t> carry_;  // the start of a command cut by the end of the last piece
    Bytes window_;                // what parse() is reading, from offset base_
    // Stream offset of the window's first byte; base_ <= pos_ <= end() holds while parsing.
    size_t base_ = 0;
    bool final_ = false;
    bool needMore_ = false;
    // Stream offset of the next byte to read, never reset between pieces.
    size_t pos_ = 0;
    bool inRemote_ = false;
    size_t remoteStart_ = 0;
    // How much of "#1", CR, LF has been seen, from 0 to kExpectData.
    int sheetStep_ = 0;
    size_t sheetStart_ = 0;
    size_t sheetLength_ = 0;  // of the sheet data read so far
    bool unknownOpen_ = false;
    size_t unknownStart_ = 0;
    std::vector<uint8_t> unknownHead_;  // the first bytes of the open unknown run
    std::optional<Entry> pending_;      // the last entry; it may still repeat
    std::vector<uint8_t> lastBytes_;    // the bytes of the last command, to see repeats
    std::string runCode_;               // the current run of one two-letter command
    size_t runCount_ = 0;
};

StreamDecoder::StreamDecoder(EntrySink sink) : decoder_(std::make_unique<Decoder>(std::move(sink))) {}
// Defined here because unique_ptr needs the complete Decoder to destroy it, and the header only
// declares it.
StreamDecoder::~StreamDecoder() = default;
void StreamDecoder::feed(std::span<const uint8_t> bytes) { decoder_->feed(bytes); }
Listing StreamDecoder::finish() { return decoder_->finish(); }

Listing decode(std::span<const uint8_t> bytes) {
    // Without a sink the entries stay in the listing.
    StreamDecoder decoder;
    decoder.feed(bytes);
    return decoder.finish();
}

std::string formatEntry(const Entry &entry) {
    char line[64];
    std::snprintf(line, sizeof line, "%9zu  ", entry.offset);
    std::string out = line;
    out += entry.code;
    // Pads the code to 16 columns: "TI" gets 14 spaces. A longer code, such as a run of eight
    // unknown bytes, pushes the rest to the right.
    if (entry.code.size() < 16) out.append(16 - entry.code.size(), ' ');
    out += ' ';
    if (entry.repeat > 1) out += std::to_string(entry.repeat) + " \xC3\x97 ";
    out += entry.name;
    if (!entry.meaning.empty()) out += ": " + entry.meaning;
    out += '\n';
    return out;
}

// Written after the lines of formatEntry(), this gives the same text as formatListing(), so a
// caller with a sink can print as it goes.
std::string formatEnd(const Listing &listing) {
    std::string out;
    for (const Problem &problem : listing.problems) {
        out += "problem at offset " + std::to_string(problem.offset) + ": " + problem.message + "\n";
    }
    if (listing.droppedProblems > 0) {
        out += "and " + std::to_string(listing.droppedProblems) + " more problems, not listed\n";
    }
    out += formatSummary(listing) + "\n";
    return out;
}

std::string formatListing(const Listing &listing) {
    std::string out;
    for (const Entry &entry : listing.entries) out += formatEntry(entry);
    return out + formatEnd(listing);
}

std::string remoteCommandRuns(const Listing &listing) { return listing.remoteRuns; }

std::string formatSummary(const Listing &listing) {
    const auto count = [](size_t n, const char *one, const char *many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::string out = count(listing.size, "byte", "bytes") + ", " + count(listing.commands, "command", "commands") +
                      ", " + count(listing.remoteBlocks, "remote block", "remote blocks");
    if (!listing.remoteRuns.empty()) out += " (" + listing.remoteRuns + ")";
    // Includes the problems that were only counted, so the total is right even when the list was
    // capped.
    const size_t problems = listing.problems.size() + listing.droppedProblems;
    out += problems == 0 ? ", no problems" : ", " + count(problems, "problem", "problems");
    return out;
}

}  // namespace vorl::host::decode
