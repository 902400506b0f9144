/*
 * Stands in for the host a plug-in runs against in a benchmark: counted heap calls, a fixed clock,
 * files held in memory or generated, and writes that go to a ring buffer or are merely counted.
 * Between startLogging() and stopLogging() the calls are also recorded, and the replay functions
 * repeat the recorded ones without the plug-in. The state is global and has no locks, so use it
 * from one thread. Files must be added before they are opened.
 */
#include "bench/bench_host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace vorl::bench::harness {

namespace {

constexpr size_t kPatternSize = size_t{64} << 10;
constexpr int kMaxOpenFiles = 8;
constexpr size_t kReplayBufferSize = size_t{64} << 10;

// A pattern file has a size but leaves flat empty, since its bytes are worked out from the
// position; a huge one takes no memory.
struct Source {
    std::string path;
    std::string flat;  // the bytes of a flat file
    int64_t size = 0;
    bool pattern = false;
};

// source is an index, not a pointer, so it stays valid when adding a file makes the vector move.
struct OpenFile {
    size_t source = 0;
    int64_t position = 0;
    bool open = false;
};

std::vector<Source> sources;
// The handle given to the plug-in is the index in this table.
OpenFile openFiles[kMaxOpenFiles];

// Null while not logging. logCall() and logWrite() use it directly, so callers test it first.
HostCallLog *logging = nullptr;
std::unordered_map<std::string, size_t> interned;  // write contents already in the pool
const void *lastReadBuffer = nullptr;
int32_t lastReadResult = 0;

const uint8_t *patternBlock() {
    static const std::vector<uint8_t> block = [] {
        std::vector<uint8_t> bytes(kPatternSize);
        // Byte 1 is 131 and byte 2 is 262 & 0xFF = 6. Without the i / 251 term the block would
        // repeat every 256 bytes.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((i * 131 + i / 251) & 0xFF);
        return bytes;
    }();
    return block.data();
}

// offset depends on the kind: a place in the pool for writes, an index into paths for Open, and 0
// for the others.
void logCall(HostCall::Kind kind, int32_t length, size_t offset) { logging->calls.push_back({kind, length, offset}); }

void logWrite(const uint8_t *bytes, int32_t length) {
    logging->writtenBytes += static_cast<uint64_t>(length);
    ++logging->writes;
    std::string content(reinterpret_cast<const char *>(bytes), static_cast<size_t>(length));
    // The pool's size before the insert is the offset of new content. Writes of 10 bytes, then
    // other bytes, then the first 10 again get offsets 0, 10 and 0.
    auto [it, added] = interned.try_emplace(std::move(content), logging->pool.size());
    if (added) logging->pool.insert(logging->pool.end(), bytes, bytes + length);
    // File data goes out of the plug-in's read buffer just after the read.
    const bool fromRead = bytes == lastReadBuffer && length == lastReadResult;
    // The bytes are in the pool for both kinds, because replayWrites() makes no reads and needs
    // them there.
    logCall(fromRead ? HostCall::WriteFromRead : HostCall::Write, length, it->second);
}

// Treats the block as repeating without end. At position 65530 a count of 10 copies 6 bytes from
// the block's end and 4 from its start.
void copyInto(uint8_t *out, int64_t position, int64_t count) {
    const uint8_t *block = patternBlock();
    while (count > 0) {
        const size_t at = static_cast<size_t>(position) % kPatternSize;
        const size_t piece = std::min<size_t>(static_cast<size_t>(count), kPatternSize - at);
        std::memcpy(out, block + at, piece);
        out += piece;
        position += static_cast<int64_t>(piece);
        count -= static_cast<int64_t>(piece);
    }
}

__attribute__((noinline)) void *memAlloc(uint32_t size) {
    ++allocator().allocations;
    allocator().sizes.push_back(size);
    // malloc(0) may return null, which would look like a failed allocation.
    return std::malloc(size == 0 ? 1 : size);
}

__attribute__((noinline)) int32_t memFree(void *block) {
    ++allocator().frees;
    std::free(block);
    return 0;
}

// The same time at every call keeps output that includes it equal from run to run.
__attribute__((noinline)) int32_t getLocalTime(LocalTime *time) {
    if (logging != nullptr) logCall(HostCall::Clock, 0, 0);
    *time = LocalTime{2008, 3, 15, 14, 5, 9, 0};
    return 0;
}

// Gives the lowest free handle, or -1 for a null or unknown path or when all eight are in use.
// Failed opens are counted but not logged.
__attribute__((noinline)) int32_t resOpen(const char *path) {
    ++fileCalls().opens;
    if (path == nullptr) return -1;
    // The first match wins, so a file added later under the same path is not found.
    const auto source = std::find_if(sources.begin(), sources.end(), [&](const Source &s) { return s.path == path; });
    if (source == sources.end()) return -1;
    for (int32_t handle = 0; handle < kMaxOpenFiles; ++handle) {
        if (openFiles[handle].open) continue;
        openFiles[handle] = {static_cast<size_t>(source - sources.begin()), 0, true};
        if (logging != nullptr) {
            logCall(HostCall::Open, 0, logging->paths.size());
            logging->paths.push_back(path);
        }
        return handle;
    }
    return -1;
}

// Reads short near the end and returns 0 at it: with 100 bytes, position 90 and a count of 64, it
// returns 10, then 0.
__attribute__((noinline)) int32_t resRead(int32_t handle, void *buffer, int32_t count) {
    ++fileCalls().reads;
    if (handle < 0 || handle >= kMaxOpenFiles || !openFiles[handle].open) return -1;
    OpenFile &file = openFiles[handle];
    const Source &source = sources[file.source];
    const int64_t n = std::min<int64_t>(count, source.size - file.position);
    if (n > 0) {
        auto *out = static_cast<uint8_t *>(buffer);
        if (n == 1 && !source.pattern) {
            *out = static_cast<uint8_t>(source.flat[static_cast<size_t>(file.position)]);  // the catalogue's reads
        } else if (source.pattern) {
            copyInto(out, file.position, n);
        } else {
            std::memcpy(out, source.flat.data() + file.position, static_cast<size_t>(n));
        }
        file.position += n;
    }
    const int32_t result = n > 0 ? static_cast<int32_t>(n) : 0;
    if (logging != nullptr) {
        // Logs the count asked for, not the result, so a replay meets the end of the file the same
        // way. The buffer and result are kept for logWrite() to recognise.
        logCall(HostCall::Read, count, 0);
        lastReadBuffer = buffer;
        lastReadResult = result;
    }
    return result;
}

__attribute__((noinline)) int32_t resSeek(int32_t, int32_t, int32_t) { return -1; }

__attribute__((noinline)) int32_t resClose(int32_t handle) {
    ++fileCalls().closes;
    if (handle < 0 || handle >= kMaxOpenFiles || !openFiles[handle].open) return -1;
    openFiles[handle].open = false;
    if (logging != nullptr) logCall(HostCall::Close, 0, 0);
    return 0;
}

}  // namespace

SinkState &sink() {
    static SinkState state;
    return state;
}

// The buffer is refilled only when the capacity changes, so repeated runs do not pay for clearing
// it; old bytes stay until overwritten.
void rewindSink(size_t capacity) {
    SinkState &s = sink();
    if (s.buffer.size() != capacity) s.buffer.assign(capacity, 0);
    s.position = 0;
    s.bytes = 0;
    s.writes = 0;
}

// Writes round the buffer, which rewindSink() must have given a size first. With capacity 8 and
// position 6, 5 bytes go as 2 at the end and 3 at the start.
__attribute__((noinline)) int32_t copyWrite(const uint8_t *bytes, int32_t length) {
    if (logging != nullptr) logWrite(bytes, length);
    SinkState &s = sink();
    size_t left = static_cast<size_t>(length);
    while (left > 0) {
        const size_t piece = std::min(left, s.buffer.size() - s.position);
        std::memcpy(s.buffer.data() + s.position, bytes, piece);
        bytes += piece;
        left -= piece;
        s.position += piece;
        if (s.position == s.buffer.size()) s.position = 0;
    }
    s.bytes += static_cast<uint64_t>(length);
    ++s.writes;
    return length;
}

// Leaves the bytes unread and does not log, even while logging is on.
__attribute__((noinline)) int32_t countWrite(const uint8_t *, int32_t length) {
    sink().bytes += static_cast<uint64_t>(length);
    ++sink().writes;
    return length;
}

void addFlatFile(const std::string &path, std::string bytes) {
    // Taken before the move below empties bytes.
    const auto size = static_cast<int64_t>(bytes.size());
    sources.push_back({path, std::move(bytes), size, false});
}

void addPatternFile(const std::string &path, int64_t size) { sources.push_back({path, {}, size, true}); }

AllocatorState &allocator() {
    static AllocatorState state;
    return state;
}

FileCalls &fileCalls() {
    static FileCalls calls;
    return calls;
}

HostServices services() { return {nullptr, memAlloc, memFree, getLocalTime, resOpen, resRead, resSeek, resClose}; }

void startLogging(HostCallLog &log) {
    log = HostCallLog{};
    // The stored offsets belong to the previous log's pool. The new log must stay alive until
    // stopLogging().
    interned.clear();
    lastReadBuffer = nullptr;
    logging = &log;
}

void stopLogging() {
    logging = nullptr;
    interned.clear();
}

// Call it after stopLogging(): copyWrite() logs while logging is on and would then add to the
// calls being walked here.
void replayWrites(const HostCallLog &log) {
    for (const HostCall &call : log.calls) {
        if (call.kind == HostCall::Write || call.kind == HostCall::WriteFromRead) {
            copyWrite(log.pool.data() + call.offset, call.length);
        }
    }
}

void replayHostCalls(const HostCallLog &log) {
    static uint8_t buffer[kReplayBufferSize];
    // One handle is enough while the recorded run has one file open at a time.
    int32_t handle = -1;
    for (const HostCall &call : log.calls) {
        switch (call.kind) {
            case HostCall::Write:
                copyWrite(log.pool.data() + call.offset, call.length);
                break;
            case HostCall::WriteFromRead:
                // Sends what the preceding replayed read left in the buffer, as the plug-in did.
                copyWrite(buffer, call.length);
                break;
            case HostCall::Open:
                handle = resOpen(log.paths[call.offset].c_str());
                break;
            case HostCall::Read:
                resRead(handle, buffer, std::min<int32_t>(call.length, static_cast<int32_t>(kReplayBufferSize)));
                break;
            case HostCall::Close:
                resClose(handle);
                break;
            case HostCall::Clock: {
                LocalTime time{};
                getLocalTime(&time);
                break;
            }
        }
    }
}

}  // namespace vorl::bench::harness
