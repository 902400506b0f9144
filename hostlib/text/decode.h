// Reads a printer stream back into one entry per command: where it starts,
// what it is and what its parameters mean, with repeats collapsed and every
// framing problem located by byte offset. Pure: no I/O, total on any input,
// linear in its size. The stream can be given whole or piece by piece as it
// is written; the result is the same wherever it is cut, and memory stays
// bounded (one command is carried over between pieces).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vorl::host::decode {

enum class Kind { Command, SheetData, Unknown };

struct Entry {
    size_t offset = 0;  // of the first command of a run
    size_t length = 0;  // of one command
    size_t repeat = 1;  // identical commands in a row
    Kind kind = Kind::Command;
    std::string code;        // the bytes as written: "TI", "ESC ( R", "CR"
    std::string name;        // "time stamp"
    std::string meaning;     // "2008-03-15 14:05:09"; may be empty
    bool twoLetter = false;  // a two-letter command ("TI"), as remote blocks carry
};

struct Problem {
    size_t offset = 0;
    std::string message;
};

// Problems kept for the listing; any beyond are only counted (a stream of
// noise would otherwise hold one per byte in memory).
inline constexpr size_t kMaxKeptProblems = 10000;

struct Listing {
    std::vector<Entry> entries;  // empty when they went to a sink
    std::vector<Problem> problems;
    size_t droppedProblems = 0;  // found beyond kMaxKeptProblems
    size_t size = 0;             // bytes decoded
    size_t commands = 0;         // commands, each repeat counted
    size_t remoteBlocks = 0;     // remote blocks opened
    std::string remoteRuns;      // see remoteCommandRuns()
};

using EntrySink = std::function<void(const Entry &)>;

// Decodes a stream fed in pieces of any size. With a sink, each entry is
// handed to it, in order, as soon as it is complete, and the listing that
// finish() returns holds no entries; without one they are kept there.
class StreamDecoder {
public:
    explicit StreamDecoder(EntrySink sink = {});
    ~StreamDecoder();
    StreamDecoder(const StreamDecoder &) = delete;
    StreamDecoder &operator=(const StreamDecoder &) = delete;

    void feed(std::span<const uint8_t> bytes);
    // After the last piece: ends what is open and returns the listing.
    Listing finish();

private:
    class Decoder;
    std::unique_ptr<Decoder> decoder_;
};

Listing decode(std::span<const uint8_t> bytes);

// One line per entry ("offset  code  [N × ]name: meaning"), then one line per
// problem and the summary.
std::string formatListing(const Listing &listing);
// The pieces of it: one entry's line, and what follows the entries.
std::string formatEntry(const Entry &entry);
std::string formatEnd(const Listing &listing);

// "139 bytes, 23 commands, 3 remote blocks (TI JS PP NC VI LD JE), no problems"
std::string formatSummary(const Listing &listing);

// The two-letter commands of the remote blocks in order, a run of one
// command written once with its count: "TI JS SN MI PP LC DT×5 LD JE".
std::string remoteCommandRuns(const Listing &listing);

}  // namespace vorl::host::decode
