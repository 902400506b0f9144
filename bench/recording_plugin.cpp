// A plug-in that records what the real one asks of its host: loaded by a host
// in place of libvorl.so, it loads the plug-in named by VORL_RECORD_PLUGIN,
// hands every entry point on to it, and puts itself between that plug-in and
// the host's services and write callbacks. At vorlRelease (or at exit) it
// writes the record of every host call to VORL_RECORD_FILE (call_record.h).
//   VORL_RECORD_PLUGIN=build/src/libvorl.so VORL_RECORD_FILE=job.rec
//   vorl --plugin .../libvorl_recording.so run head-alignment --defaults -o /dev/null
// What it records is the real host's run; the recording itself is never timed.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/call_record.h"
#include "vorl.h"

using vorl::bench::record::Call;

namespace {

// The real plug-in's entry points. real() fills the table once, and each exported function below
// forwards through it.
struct Real {
    VorlGetVersionFn getVersion = nullptr;
    VorlInitializeFn initialize = nullptr;
    VorlSetResourceFn setResource = nullptr;
    VorlGetCommandListFn getCommandList = nullptr;
    VorlPerformCommandFn performCommand = nullptr;
    VorlReleaseFn release = nullptr;
    VorlInitHookFn nozzleCheckInit = nullptr;
    VorlInitHookFn headCleaningInit = nullptr;
    VorlInitHookFn headAlignmentInit = nullptr;
};

// A missing symbol ends the process with status 70, so no caller of real() ever meets a null
// pointer.
template <class Fn>
void resolve(void *handle, const char *name, Fn *fn) {
    *fn = reinterpret_cast<Fn>(dlsym(handle, name));
    if (*fn == nullptr) {
        std::fprintf(stderr, "recording plug-in: %s is missing from the real plug-in\n", name);
        std::exit(70);
    }
}

// Loads on the first call to any entry point. The handle is never closed, so the pointers stay
// valid until the process ends. RTLD_NOW makes an unresolved symbol fail here and not in the
// middle of a recorded run.
const Real &real() {
    static const Real loaded = [] {
        const char *path = std::getenv("VORL_RECORD_PLUGIN");
        void *handle = path != nullptr ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
        if (handle == nullptr) {
            std::fprintf(stderr, "recording plug-in: cannot load VORL_RECORD_PLUGIN: %s\n",
                         path != nullptr ? dlerror() : "not set");
            std::exit(70);
        }
        Real fns;
        resolve(handle, "vorlGetVersion", &fns.getVersion);
        resolve(handle, "vorlInitialize", &fns.initialize);
        resolve(handle, "vorlSetResource", &fns.setResource);
        resolve(handle, "vorlGetCommandList", &fns.getCommandList);
        resolve(handle, "vorlPerformCommand", &fns.performCommand);
        resolve(handle, "vorlRelease", &fns.release);
        resolve(handle, "nozzleCheckInit", &fns.nozzleCheckInit);
        resolve(handle, "headCleaningInit", &fns.headCleaningInit);
        resolve(handle, "headAlignmentInit", &fns.headAlignmentInit);
        return fns;
    }();
    return loaded;
}

// Collects the calls in the order they are made. The record refers to blocks, paths and written
// bytes by index or offset, because addresses would mean nothing in another process.
struct Recorder {
    std::vector<Call> calls;
    vorl::bench::record::Record record;  // paths and pool; calls are folded at save
    // Written content to its offset in record.pool, so equal writes share one copy.
    std::unordered_map<std::string, int64_t> pooled;
    std::map<void *, int64_t> blocks;  // live block -> index of its Alloc
    int64_t allocs = 0;
    // Buffer and result of the latest read, which recordWrite compares with what it is given.
    const void *lastReadBuffer = nullptr;
    int32_t lastReadResult = 0;
    // Writes every call so far: at each vorlRelease, and at exit.
    void save() {
        const char *path = std::getenv("VORL_RECORD_FILE");
        if (path == nullptr) return;
        // The folded list replaces the previous one and calls itself is kept, so saving again at
        // exit writes the whole run once more without doubling it.
        record.calls = vorl::bench::record::fold(calls);
        vorl::host::Error error;
        if (!vorl::bench::record::save(record, path, &error)) {
            std::fprintf(stderr, "recording plug-in: %s\n", error.message.c_str());
        }
    }
    ~Recorder() { save(); }
};

Recorder &recorder() {
    static Recorder state;
    return state;
}

// The host's own services, copied in vorlInitialize. The record functions below forward to them.
HostServices host{};
VorlWriteCallback hostWrite = nullptr;
const Parameter *firstPages[VORL_COMMAND_COUNT] = {};

// The index counts every request, failed ones too, so it always matches the position among the
// Alloc calls: the third request is number 2 even if the second returned null.
void *recordAlloc(uint32_t size) {
    void *block = host.memAlloc(size);
    Recorder &r = recorder();
    r.calls.push_back({Call::Alloc, static_cast<int32_t>(size), 0});
    if (block != nullptr) r.blocks[block] = r.allocs;
    ++r.allocs;
    return block;
}

// The block is forgotten before the host frees it, since the host may hand out the same address
// again for a later Alloc. A pointer not in the map, null included, is recorded as -1.
int32_t recordFree(void *block) {
    Recorder &r = recorder();
    const auto found = r.blocks.find(block);
    r.calls.push_back({Call::Free, 0, found != r.blocks.end() ? found->second : -1});
    if (found != r.blocks.end()) r.blocks.erase(found);
    return host.memFree(block);
}

int32_t recordClock(LocalTime *time) {
    recorder().calls.push_back({Call::Clock, 0, 0});
    return host.getLocalTime(time);
}

// Each open appends its path, even one seen before, so the index is that open's own entry. A null
// path is recorded as -1 and a failed open keeps the handle the host returned.
int32_t recordOpen(const char *path) {
    const int32_t handle = host.resOpen(path);
    Recorder &r = recorder();
    int64_t index = -1;
    if (path != nullptr) {
        index = static_cast<int64_t>(r.record.paths.size());
        r.record.paths.emplace_back(path);
    }
    r.calls.push_back({Call::Open, handle, index});
    return handle;
}

// The record keeps the count asked for; the count actually returned is held only for recordWrite.
int32_t recordRead(int32_t handle, void *buffer, int32_t count) {
    const int32_t result = host.resRead(handle, buffer, count);
    Recorder &r = recorder();
    r.calls.push_back({Call::Read, count, handle});
    r.lastReadBuffer = buffer;
    r.lastReadResult = result;
    return result;
}

int32_t recordSeek(int32_t handle, int32_t offset, int32_t whence) { return host.resSeek(handle, offset, whence); }

int32_t recordClose(int32_t handle) {
    recorder().calls.push_back({Call::Close, 0, handle});
    return host.resClose(handle);
}

// A write that passes on exactly what the last read returned, same buffer and same length, is
// recorded without its bytes. A 512-byte read followed by a 512-byte write of that buffer
// therefore adds nothing to the pool.
int32_t recordWrite(const uint8_t *bytes, int32_t length) {
    Recorder &r = recorder();
    if (bytes == r.lastReadBuffer && length == r.lastReadResult) {
        r.calls.push_back({Call::WriteFromRead, length, 0});
    } else if (length <= 0) {
        r.calls.push_back({Call::Write, length, 0});
    } else {
        std::string content(reinterpret_cast<const char *>(bytes), static_cast<size_t>(length));
        // The offset is the pool's size before the bytes are added. Writing AB, then XYZ, then AB
        // again gives offsets 0, 2 and 0, and the pool ends at 5 bytes.
        const auto [at, added] = r.pooled.try_emplace(std::move(content), static_cast<int64_t>(r.record.pool.size()));
        if (added) r.record.pool.insert(r.record.pool.end(), bytes, bytes + length);
        r.calls.push_back({Call::Write, length, at->second});
    }
    return hostWrite(bytes, length);
}

}  // namespace

extern "C" {

const uint8_t ESC = 0x1B;
const uint8_t NUL = 0x00;
const uint8_t SP = 0x20;
const uint8_t SOH = 0x01;
const uint8_t LF = 0x0A;

void vorlGetVersion(int32_t *major, int32_t *minor) { real().getVersion(major, minor); }

int32_t vorlInitialize(const char *text, const HostServices *services, int32_t language) {
    if (services == nullptr) return real().initialize(text, services, language);
    // Must come before the real initialize, which may already allocate through the record
    // functions, and those forward to host. With null services the call is passed on as it is and
    // nothing is set up for recording.
    host = *services;
    const HostServices recording{services->reserved, recordAlloc, recordFree, recordClock,
                                 recordOpen,         recordRead,  recordSeek, recordClose};
    return real().initialize(text, &recording, language);
}

int32_t vorlSetResource(int32_t slot, const char *path) { return real().setResource(slot, path); }

// Remembers each command's first page, by which vorlPerformCommand recognises the start of a
// command. A count-only call, with a null list, leaves the remembered pages alone.
int32_t vorlGetCommandList(int32_t *count, CommandHandler **list) {
    const int32_t result = real().getCommandList(count, list);
    if (result == RESULT_OK && list != nullptr) {
        for (int i = 0; i < VORL_COMMAND_COUNT; ++i) firstPages[i] = list[i] != nullptr ? list[i]->parameter : nullptr;
    }
    return result;
}

// StartCommand goes in before the real call and EndOfPerform after it, so the host calls of one
// perform lie between them. The null test on page matters because firstPages holds nulls until a
// list is fetched. A null write is passed on as null, so the real plug-in sees what the host gave.
Parameter *vorlPerformCommand(VorlWriteCallback write, Parameter *page, int32_t *status) {
    hostWrite = write;
    for (int i = 0; i < VORL_COMMAND_COUNT; ++i) {
        if (page != nullptr && page == firstPages[i]) recorder().calls.push_back({Call::StartCommand, i, 0});
    }
    Parameter *next = real().performCommand(write != nullptr ? recordWrite : nullptr, page, status);
    recorder().calls.push_back({Call::EndOfPerform, 0, 0});
    return next;
}

// Released first, so that the frees made during release are in the saved record.
int32_t vorlRelease(void) {
    const int32_t result = real().release();
    recorder().save();
    return result;
}

int32_t nozzleCheckInit(void) { return real().nozzleCheckInit(); }
int32_t headCleaningInit(void) { return real().headCleaningInit(); }
int32_t headAlignmentInit(void) { return real().headAlignmentInit(); }

}  // extern "C"
