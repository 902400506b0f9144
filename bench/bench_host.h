// A lean host for the benchmarks: a write callback that copies every byte into
// a fixed buffer, files served from memory (flat bytes or an endless pattern
// cut to a size, so a 100 MiB file costs no memory), a fixed clock and a
// counting allocator. Every service can also log its calls, so that a run of
// the plug-in can be replayed without it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vorl.h"

namespace vorl::bench::harness {

// What the copy sink has received since the last rewind.
struct SinkState {
    std::vector<uint8_t> buffer;  // wraps around when full
    size_t position = 0;
    uint64_t bytes = 0;
    uint64_t writes = 0;
};
SinkState &sink();
// Empties the sink; capacity bytes are kept allocated.
void rewindSink(size_t capacity = size_t{16} << 20);

// The plug-in's write callback: copies the bytes, accepts all of them.
int32_t copyWrite(const uint8_t *bytes, int32_t length);
// A callback that only counts, for instruction counts of the plug-in alone.
int32_t countWrite(const uint8_t *bytes, int32_t length);

// Files by path. A pattern file repeats a fixed 64 KiB block up to its size.
void addFlatFile(const std::string &path, std::string bytes);
void addPatternFile(const std::string &path, int64_t size);

struct AllocatorState {
    int64_t allocations = 0;
    int64_t frees = 0;
    std::vector<uint32_t> sizes;  // of every allocation, in order
};
AllocatorState &allocator();

struct FileCalls {
    int64_t opens = 0;
    int64_t reads = 0;
    int64_t closes = 0;
};
FileCalls &fileCalls();

// All seven services, backed by the above.
HostServices services();

// A logged host call. Writes keep their bytes in one pool, shared by equal
// writes, so a replay reads about as much memory as the plug-in did.
struct HostCall {
    enum Kind : uint8_t { Write, WriteFromRead, Open, Read, Close, Clock } kind;
    int32_t length;  // Write, WriteFromRead: bytes; Read: count asked for
    size_t offset;   // Write, WriteFromRead: into the pool; Open: into paths
};
struct HostCallLog {
    std::vector<HostCall> calls;
    std::vector<uint8_t> pool;
    std::vector<std::string> paths;
    uint64_t writtenBytes = 0;
    uint64_t writes = 0;
};

// Between these two calls every service call is appended to the log.
void startLogging(HostCallLog &log);
void stopLogging();

// Replays the logged writes alone, through copyWrite.
void replayWrites(const HostCallLog &log);
// Replays every logged host call: the clock, the file calls into a buffer of
// its own and every write, the file data from that buffer.
void replayHostCalls(const HostCallLog &log);

}  // namespace vorl::bench::harness
