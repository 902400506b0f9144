/*
 * Plays the host's side of the plug-in interface from memory. The plain callbacks at the end of
 * the file first run the test's hook, then pass the call to the printer, allocator, files or clock
 * of the single shared TestHost, which apply the scripted limits and failures and record what
 * happened. A test sets its script, makes its calls and then reads the records; reset() clears
 * both script and records, so it belongs before the script is set.
 */
#include "tests/support/test_host.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vorl::test {

namespace {

constexpr uint32_t kLargeBlock = 64 * 1024;

// Large blocks freed with reuse on, poisoned until handed out again. Plain
// storage, never destroyed: the blocks stay reachable up to the leak check
// at exit.
struct SpareBlock {
    void *block;
    uint32_t size;
};
// Static storage starts zeroed, so all four slots begin empty.
SpareBlock spareBlocks[4];

// A spare fits only if its size is exactly the same, and it must be unpoisoned before the caller
// may touch it. A request for 0 bytes is given 1, so that it still gets a block of its own.
void *newBlock(uint32_t size, bool reuse) {
    for (SpareBlock &spare : spareBlocks) {
        if (!reuse || spare.block == nullptr || spare.size != size) continue;
        void *block = spare.block;
        spare.block = nullptr;
        ASAN_UNPOISON_MEMORY_REGION(block, size);
        return block;
    }
    return std::malloc(size == 0 ? 1 : size);
}

// Keeps at most four blocks; smaller ones, and those that find no empty slot, really are freed. A
// kept block stays poisoned, so a late access to it is still reported.
void freeBlock(void *block, uint32_t size, bool reuse) {
    for (SpareBlock &spare : spareBlocks) {
        if (!reuse || size < kLargeBlock || spare.block != nullptr) continue;
        ASAN_POISON_MEMORY_REGION(block, size);
        spare = {block, size};
        return;
    }
    std::free(block);
}

}  // namespace

void Printer::reset() { *this = Printer{}; }

// The scripted answers have an order: the failing call first, then the zero answers, then the
// limits. With failAfterBytes at 100 and 90 bytes taken, an offer of 20 is cut to 10 and the next
// call answers -1.
int32_t Printer::write(const uint8_t *bytes, int32_t length) {
    ++callCount;
    // Dropped bytes count too, so failAfterBytes works the same with keepBytes off.
    const int64_t taken = static_cast<int64_t>(received.size()) + droppedBytes;
    int32_t result = length;
    if (failAtCall != 0 && callCount == failAtCall) {
        result = -1;
    } else if (zeroResults > 0) {
        --zeroResults;
        result = 0;
    } else {
        result = std::min(length, acceptPerCall);
        if (failAfterBytes >= 0) {
            const int64_t room = failAfterBytes - taken;
            if (room <= 0) {
                result = -1;
            } else if (room < result) {
                result = static_cast<int32_t>(room);
            }
        }
    }
    if (recordCalls) calls.push_back({bytes, length, result, static_cast<size_t>(taken)});
    if (result > 0) {
        if (keepBytes) {
            received.insert(received.end(), bytes, bytes + result);
        } else {
            droppedBytes += result;
        }
        // Raises only the answer: with an overclaim of 1, a write of 10 bytes stores and records
        // 10 but returns 11.
        result += overclaim;
    }
    return result;
}

// Each call's bytes run from its offset to the next call's. Offsets 0, 10 and 10 with 15 bytes
// received give pieces of 10 and 5, the refused call in between being skipped. recordCalls and
// keepBytes must have been on throughout, as the offsets index received.
std::vector<std::vector<uint8_t>> Printer::writes() const {
    std::vector<std::vector<uint8_t>> out;
    for (size_t i = 0; i < calls.size(); ++i) {
        const WriteCall &call = calls[i];
        const size_t end = i + 1 < calls.size() ? calls[i + 1].offset : received.size();
        if (end > call.offset)
            out.emplace_back(received.begin() + static_cast<std::ptrdiff_t>(call.offset),
                             received.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return out;
}

// Blocks still live are released before the assignment, which would otherwise lose their addresses
// and the reuse flag. Pointers the test still holds are invalid afterwards.
void Allocator::reset() {
    for (auto &[block, size] : live) freeBlock(block, size, reuseLargeBlocks);
    *this = Allocator{};
}

// A scripted failure is counted and logged with a null block but never becomes live. With failAt
// at 3, the fourth request succeeds again.
void *Allocator::allocate(uint32_t size) {
    ++allocations;
    if (failAt != 0 && allocations == failAt) {
        events.push_back({true, nullptr, size});
        return nullptr;
    }
    void *block = newBlock(size, reuseLargeBlocks);
    live[block] = size;
    events.push_back({true, block, size});
    return block;
}

// The event is logged before the lookup, so freedInOrder() lists bad frees as well.
int32_t Allocator::free(void *block) {
    events.push_back({false, block, 0});
    auto it = live.find(block);
    if (it == live.end()) {
        badFrees.push_back(block);
        return -1;
    }
    freeBlock(block, it->second, reuseLargeBlocks);
    live.erase(it);
    return 0;
}

std::vector<void *> Allocator::freedInOrder() const {
    std::vector<void *> out;
    for (const BlockEvent &event : events) {
        if (!event.allocated) out.push_back(event.block);
    }
    return out;
}

void Files::reset() { *this = Files{}; }

// Replaces only the bytes: an existing file keeps its readable, pieceSize and failAtOffset
// settings, and open handles see the new content.
void Files::put(const std::string &path, std::vector<uint8_t> bytes) { files[path].bytes = std::move(bytes); }

void Files::put(const std::string &path, const std::string &text) {
    put(path, std::vector<uint8_t>(text.begin(), text.end()));
}

int Files::openHandles() const {
    return static_cast<int>(std::count_if(handles_.begin(), handles_.end(), [](const Open &h) { return h.isOpen; }));
}

int32_t Files::open(const char *path) {
    openedPaths.push_back(path != nullptr ? path : "<null>");
    auto it = path != nullptr ? files.find(path) : files.end();
    if (it == files.end() || !it->second.readable) {
        ++failedOpens;
        return -1;
    }
    ++opens;
    // The handle is the index in this list, and closed entries stay, so numbers are not reused
    // before reset(). The pointer survives adding other files, since map nodes do not move, but
    // not erasing this one.
    handles_.push_back({&it->second, 0, true});
    return static_cast<int32_t>(handles_.size() - 1);
}

// Short reads stop right at failAtOffset. A 10-byte file with pieceSize 4 and failAtOffset 6
// answers 4, 2 and then -1; without the failure it would answer 4, 4, 2 and then 0.
int32_t Files::read(int32_t handle, void *buffer, int32_t count) {
    ++reads;
    if (handle < 0 || static_cast<size_t>(handle) >= handles_.size() || !handles_[static_cast<size_t>(handle)].isOpen)
        return -1;
    Open &h = handles_[static_cast<size_t>(handle)];
    const MemoryFile &file = *h.file;
    if (file.failAtOffset >= 0 && h.position >= file.failAtOffset) return -1;
    int64_t n = std::min<int64_t>({count, file.pieceSize, static_cast<int64_t>(file.bytes.size()) - h.position});
    if (file.failAtOffset >= 0) n = std::min<int64_t>(n, file.failAtOffset - h.position);
    if (n <= 0) return 0;
    std::memcpy(buffer, file.bytes.data() + h.position, static_cast<size_t>(n));
    h.position += n;
    return static_cast<int32_t>(n);
}

int32_t Files::close(int32_t handle) {
    if (handle < 0 || static_cast<size_t>(handle) >= handles_.size() || !handles_[static_cast<size_t>(handle)].isOpen) {
        badCloses.push_back(handle);
        return -1;
    }
    handles_[static_cast<size_t>(handle)].isOpen = false;
    ++closes;
    return 0;
}

void Clock::reset() { *this = Clock{}; }

// Not for use inside onCall, as it would clear the function that is running.
void TestHost::reset() {
    printer.reset();
    allocator.reset();
    files.reset();
    clock.reset();
    seekCalls = 0;
    onCall = nullptr;
}

TestHost &host() {
    static TestHost instance;
    return instance;
}

namespace {

// The hook runs first, so what it changes already applies to this call: setting clock.now there
// alters the time about to be returned.
void notify(Service service) {
    if (host().onCall) host().onCall(service);
}

void *memAlloc(uint32_t size) {
    notify(Service::memAlloc);
    return host().allocator.allocate(size);
}
int32_t memFree(void *block) {
    notify(Service::memFree);
    return host().allocator.free(block);
}
int32_t getLocalTime(LocalTime *time) {
    notify(Service::getLocalTime);
    ++host().clock.calls;
    *time = host().clock.now;
    return 0;
}
int32_t resOpen(const char *path) {
    notify(Service::resOpen);
    return host().files.open(path);
}
int32_t resRead(int32_t handle, void *buffer, int32_t count) {
    notify(Service::resRead);
    return host().files.read(handle, buffer, count);
}
// Seeking always fails and is only counted; Service has no entry for it, so the hook is not told.
int32_t resSeek(int32_t, int32_t, int32_t) {
    ++host().seekCalls;
    return -1;
}
int32_t resClose(int32_t handle) {
    notify(Service::resClose);
    return host().files.close(handle);
}
int32_t writeBytes(const uint8_t *bytes, int32_t length) {
    notify(Service::write);
    return host().printer.write(bytes, length);
}

}  // namespace

HostServices TestHost::services() {
    // Filled by position, so the order must follow the fields of HostServices.
    return HostServices{nullptr, memAlloc, memFree, getLocalTime, resOpen, resRead, resSeek, resClose};
}

VorlWriteCallback TestHost::writeCallback() { return writeBytes; }

// The environment variable wins over the path compiled in, which lets one test binary run against
// another build.
const char *pluginPath() {
    const char *override = std::getenv("VORL_PLUGIN");
    return override != nullptr ? override : VORL_PLUGIN_PATH;
}

// Aborts instead of returning null, so callers can use the result unchecked.
std::unique_ptr<vorl::host::Plugin> loadPlugin() {
    vorl::host::Error error;
    std::unique_ptr<vorl::host::Plugin> plugin = vorl::host::Plugin::load(pluginPath(), &error);
    if (!plugin) {
        std::fprintf(stderr, "%s\n", error.message.c_str());
        std::abort();
    }
    return plugin;
}

}  // namespace vorl::test
