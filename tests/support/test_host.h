// A scriptable host for tests, fuzzers and benchmarks: a write callback that
// records every call, an allocator that records every block, memory-backed
// resource files and a settable clock. The plug-in's callbacks carry no user
// data, so one process-wide TestHost serves them all.
#pragma once

#include <memory>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "hostlib/session/plugin.h"
#include "vorl.h"

namespace vorl::test {

// One call of the write callback.
struct WriteCall {
    const uint8_t *start;  // the pointer offered
    int32_t length;        // the count offered
    int32_t result;        // what the callback answered
    size_t offset;         // bytes the printer had received before this call
};

class Printer {
public:
    // Script (all off after reset()).
    int32_t acceptPerCall = INT32_MAX;  // accept at most this many bytes per call
    int zeroResults = 0;                // answer 0 to this many calls first
    int failAtCall = 0;                 // the Nth call (from 1) answers -1
    int64_t failAfterBytes = -1;        // accept up to N bytes in all, then answer -1
    int32_t overclaim = 0;              // added to every positive answer
    bool recordCalls = true;            // off for large jobs that need only bytes
    bool keepBytes = true;              // off when only the count of accepted bytes matters

    std::vector<WriteCall> calls;
    std::vector<uint8_t> received;  // every accepted byte, in order
    int64_t droppedBytes = 0;       // accepted bytes not kept in received (keepBytes off)
    int64_t callCount = 0;

    void reset();
    int32_t write(const uint8_t *bytes, int32_t length);

    // The accepted bytes of each call, one entry per call that accepted any.
    std::vector<std::vector<uint8_t>> writes() const;
};

struct BlockEvent {
    bool allocated;  // false: a free
    void *block;
    uint32_t size;
};

class Allocator {
public:
    int failAt = 0;  // the Nth allocation (from 1) returns null
    // A freed block of 64 KiB or more is kept, unaddressable, and handed out
    // again for the next request of its size: the sanitizers map each large
    // block afresh, so a 400 KB context costs a hundred page faults. For
    // fuzzers, which create thousands of contexts.
    bool reuseLargeBlocks = false;
    int64_t allocations = 0;
    std::map<void *, uint32_t> live;
    std::vector<BlockEvent> events;
    std::vector<void *> badFrees;  // pointers freed that were not live

    void reset();
    void *allocate(uint32_t size);
    int32_t free(void *block);
    std::vector<void *> freedInOrder() const;
};

struct MemoryFile {
    std::vector<uint8_t> bytes;
    bool readable = true;
    int32_t pieceSize = INT32_MAX;  // at most this many bytes per read
    int64_t failAtOffset = -1;      // a read starting at this offset answers -1
};

class Files {
public:
    std::map<std::string, MemoryFile> files;
    int opens = 0;        // successful opens
    int failedOpens = 0;  // open calls answered with -1
    int closes = 0;
    int64_t reads = 0;
    std::vector<std::string> openedPaths;  // "<null>" for a null path
    std::vector<int32_t> badCloses;        // handles closed that were not open

    void reset();
    void put(const std::string &path, std::vector<uint8_t> bytes);
    void put(const std::string &path, const std::string &text);
    int openHandles() const;

    int32_t open(const char *path);
    int32_t read(int32_t handle, void *buffer, int32_t count);
    int32_t close(int32_t handle);

private:
    struct Open {
        const MemoryFile *file;  // the map's node: looked up once, not once a read
        int64_t position = 0;
        bool isOpen = false;
    };
    std::vector<Open> handles_;
};

class Clock {
public:
    LocalTime now{2008, 3, 15, 14, 5, 9, 0};
    int calls = 0;
    void reset();
};

// The services and the write callback, for a test that acts inside one.
enum class Service { memAlloc, memFree, getLocalTime, resOpen, resRead, resClose, write };

struct TestHost {
    // Called at the start of every call of a service or of the write
    // callback, before it does its work (empty after reset()).
    std::function<void(Service)> onCall;

    Printer printer;
    Allocator allocator;
    Files files;
    Clock clock;
    int seekCalls = 0;

    void reset();
    // All seven services, reserved word null.
    static HostServices services();
    static VorlWriteCallback writeCallback();
};

TestHost &host();

// The built plug-in's path (set by the build).
const char *pluginPath();

// The built plug-in, loaded; a failure to load it fails the test program.
std::unique_ptr<vorl::host::Plugin> loadPlugin();

}  // namespace vorl::test
