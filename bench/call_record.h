// The host calls one run of the plug-in made, in order: every host service it
// called (with its arguments), every write through the callback and the end of
// every vorlPerformCommand call. Written by the recording plug-in
// (recording_plugin.cpp) and replayed by the floor host (replay_host.cpp).
//
// A host may run a command more than once: the program first rehearses a
// job (reads skipped, bytes dropped) to learn its size, then runs it for the
// printer. StartCommand marks where each run begins.
//
// Long runs of one call or of one pair of calls (a sheet is "read 512 bytes,
// write them" 200,000 times) are kept as one repeat, so that a record of a
// 200 MiB job is a few kilobytes and loading it costs the replay nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostlib/core/error.h"

namespace vorl::bench::record {

struct Call {
    enum Kind : uint8_t {
        Alloc,          // value: size asked for
        Free,           // extra: index of the Alloc whose block is freed
        Clock,          // getLocalTime
        Open,           // value: the handle it returned, extra: path index (-1: null path)
        Read,           // value: count asked for, extra: handle
        Close,          // extra: handle
        Write,          // value: length, extra: offset of the bytes in the pool
        WriteFromRead,  // value: length; the bytes the last read placed
        EndOfPerform,   // a vorlPerformCommand call returned
        StartCommand,   // vorlPerformCommand on a command's first page; value: the command's index
        Repeat,         // value: how many calls follow (1 or 2), extra: how many times they run
    } kind;
    int32_t value = 0;
    int64_t extra = 0;

    bool operator==(const Call &) const = default;
};

struct Record {
    std::vector<Call> calls;
    std::vector<uint8_t> pool;  // bytes of the Write calls, equal writes shared
    std::vector<std::string> paths;
};

// Folds runs of equal calls and of equal pairs of calls into Repeat calls
// (StartCommand is never folded).
std::vector<Call> fold(const std::vector<Call> &calls);

// How many calls of each kind the record makes once its repeats are unfolded.
struct Counts {
    uint64_t calls = 0, reads = 0, writes = 0, bytesWritten = 0, performs = 0;
};
// Of the calls in [from, to) of record.calls; to = -1: to the end.
Counts count(const Record &record, size_t from = 0, size_t to = static_cast<size_t>(-1));

// Where the last run of a command begins in record.calls, and where the first
// one does (both record.calls.size() when no command was run).
struct Runs {
    size_t first = 0, last = 0, count = 0;
};
Runs commandRuns(const Record &record);

bool save(const Record &record, const std::string &path, vorl::host::Error *error);
bool load(const std::string &path, Record *record, vorl::host::Error *error);

}  // namespace vorl::bench::record
