#include "hostlib/session/host_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "hostlib/session/heap_services.h"
#include "hostlib/core/input_file.h"

namespace vorl::host {

namespace {

// The plug-in opens one file at a time; a few spare handles keep a misbehaving
// caller bounded without failing a correct one.
constexpr int kMaxHandles = 8;
// The plug-in reads the catalogue one byte a call: each handle serves its
// reads from a buffer of this size, so a file costs one read(2) per 64 KiB.
constexpr size_t kBufferSize = 64 * 1024;

struct Handle {
    int fd = -1;
    bool skipped = false;  // opened while reads were skipped: nothing is read
    bool shrank = false;
    off_t size = 0;      // at open: nothing beyond it is served
    off_t bufferAt = 0;  // the file offset of the buffer's first byte
    timespec modified{};
    std::string path;
};

// The unserved bytes of a handle's buffer, [at, end): all the common read
// needs, apart from the rest. A closed or skipped handle has none.
struct Window {
    const uint8_t *at = nullptr;
    const uint8_t *end = nullptr;
};

std::array<Handle, kMaxHandles> handles;
std::array<Window, kMaxHandles> windows;
// With the program, so that opening a resource allocates no buffer.
std::array<std::array<uint8_t, kBufferSize>, kMaxHandles> buffers;
std::vector<ResourceChange> changes;
uint64_t readCalls = 0;

// The file offset of the next byte served.
off_t position(size_t slot) {
    const Window &window = windows[slot];
    return handles[slot].bufferAt + (window.at != nullptr ? window.at - buffers[slot].data() : 0);
}

// The buffer emptied, its first byte at offset at.
void emptyBuffer(size_t slot, off_t at) {
    handles[slot].bufferAt = at;
    windows[slot] = Window{};
}

// While on, the files opened end at their first read, and what each had left
// at its size at open is counted instead (a rehearsal measures a sheet
// without reading it).
bool readsSkipped = false;
uint64_t skippedBytes = 0;

int32_t skipRead(size_t slot, int32_t count) {
    if (count == 0) return 0;
    const Handle &file = handles[slot];
    const off_t now = position(slot);
    skippedBytes += static_cast<uint64_t>(std::max<off_t>(0, file.size - now));
    emptyBuffer(slot, std::max(file.size, now));
    return 0;
}

bool validHandle(int32_t handle) {
    return handle >= 0 && handle < kMaxHandles && handles[static_cast<size_t>(handle)].fd >= 0;
}

bool sameTime(const timespec &a, const timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

int32_t getLocalTime(LocalTime *time) {
    *time = currentTime();
    return 0;
}

int32_t resOpen(const char *path) {
    size_t slot = 0;
    while (slot < handles.size() && handles[slot].fd >= 0) ++slot;
    if (slot == handles.size()) return -1;
    // Only a regular file: a FIFO or a device (/dev/zero) would never end,
    // a directory cannot be read.
    struct stat info {};
    const int fd = openRegularFile(path, &info, nullptr);
    if (fd < 0) return -1;
    Handle &opened = handles[slot];
    opened = Handle{};
    windows[slot] = Window{};
    opened.fd = fd;
    opened.path = path;
    opened.size = info.st_size;
    opened.modified = info.st_mtim;
    opened.skipped = readsSkipped;
    return static_cast<int32_t>(slot);
}

// Refills the buffer from the file; false at the size the file had when it
// was opened, at its end, or on a read error (*failed).
bool refill(size_t slot, bool *failed) {
    emptyBuffer(slot, position(slot));
    Handle &handle = handles[slot];
    const off_t left = handle.size - handle.bufferAt;
    if (left <= 0) return false;
    const size_t wanted = static_cast<size_t>(std::min<off_t>(left, static_cast<off_t>(kBufferSize)));
    uint8_t *const buffer = buffers[slot].data();
    for (;;) {
        ++readCalls;
        const ssize_t got = ::read(handle.fd, buffer, wanted);
        if (got > 0) {
            windows[slot] = Window{buffer, buffer + got};
            return true;
        }
        if (got == 0) {
            handle.shrank = true;  // the file ended before the size it had
            return false;
        }
        if (errno != EINTR) {
            *failed = true;
            return false;
        }
    }
}

// The reads the buffer cannot serve whole: a refill, the end, a skipped
// handle, and the calls that are refused. Out of line, so that resRead's
// common case needs no stack frame.
__attribute__((noinline)) int32_t readMore(int32_t handle, void *buffer, int32_t count) {
    if (!validHandle(handle) || buffer == nullptr || count < 0) return -1;
    const auto slot = static_cast<size_t>(handle);
    if (handles[slot].skipped) return skipRead(slot, count);
    Window &window = windows[slot];
    auto *out = static_cast<uint8_t *>(buffer);
    size_t served = 0;
    while (served < static_cast<size_t>(count)) {
        if (window.at == window.end) {
            bool failed = false;
            if (!refill(slot, &failed)) {
                if (failed && served == 0) return -1;
                break;
            }
        }
        const size_t piece = std::min(static_cast<size_t>(window.end - window.at), static_cast<size_t>(count) - served);
        std::memcpy(out + served, window.at, piece);
        window.at += piece;
        served += piece;
    }
    return static_cast<int32_t>(served);
}

// The catalogue's one-byte reads and the sheets' 512-byte ones come straight
// from the buffer: a bounds check and a copy.
int32_t resRead(int32_t handle, void *buffer, int32_t count) {
    if (static_cast<uint32_t>(handle) < static_cast<uint32_t>(kMaxHandles) && buffer != nullptr) {
        Window &window = windows[static_cast<size_t>(handle)];
        const uint8_t *const from = window.at;
        // 1 <= count <= what the buffer holds (0 and below wrap around).
        if (static_cast<size_t>(count) - 1 < static_cast<size_t>(window.end - from)) {
            window.at = from + count;
            if (count == 1) {
                *static_cast<uint8_t *>(buffer) = *from;
                return 1;
            }
            std::memcpy(buffer, from, static_cast<size_t>(count));
            return count;
        }
    }
    return readMore(handle, buffer, count);
}

int32_t resSeek(int32_t handle, int32_t offset, int32_t whence) {
    if (!validHandle(handle)) return -1;
    Handle &file = handles[static_cast<size_t>(handle)];
    const off_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? position(static_cast<size_t>(handle))
                       : whence == SEEK_END ? file.size
                                            : -1;
    if (base < 0) return -1;
    const off_t target = base + offset;
    if (target < 0 || target > INT32_MAX || ::lseek(file.fd, target, SEEK_SET) != target) return -1;
    emptyBuffer(static_cast<size_t>(handle), target);
    return static_cast<int32_t>(target);
}

int32_t resClose(int32_t handle) {
    if (!validHandle(handle)) return -1;
    Handle &file = handles[static_cast<size_t>(handle)];
    struct stat now {};
    const bool stated = ::fstat(file.fd, &now) == 0;
    if (file.shrank || (stated && (now.st_size != file.size || !sameTime(now.st_mtim, file.modified)))) {
        changes.push_back(ResourceChange{file.path, static_cast<uint64_t>(file.size),
                                         static_cast<uint64_t>(stated ? now.st_size : 0)});
    }
    ::close(file.fd);
    file = Handle{};
    windows[static_cast<size_t>(handle)] = Window{};
    return 0;
}

LocalTime fromTm(const std::tm &tm) {
    LocalTime time{};
    time.year = static_cast<uint16_t>(tm.tm_year + 1900);
    time.month = static_cast<uint8_t>(tm.tm_mon + 1);
    time.day = static_cast<uint8_t>(tm.tm_mday);
    time.hour = static_cast<uint8_t>(tm.tm_hour);
    time.minute = static_cast<uint8_t>(tm.tm_min);
    time.second = static_cast<uint8_t>(tm.tm_sec);
    return time;
}

}  // namespace

HostServices hostServices() {
    return HostServices{nullptr, heapAllocate, heapFree, getLocalTime, resOpen, resRead, resSeek, resClose};
}

void setResourceReadsSkipped(bool skipped) { readsSkipped = skipped; }

uint64_t skippedResourceBytes() { return skippedBytes; }

int openResourceHandles() {
    int open = 0;
    for (const Handle &handle : handles) open += handle.fd >= 0 ? 1 : 0;
    return open;
}

std::vector<ResourceChange> takeResourceChanges() { return std::exchange(changes, {}); }

uint64_t resourceReadCalls() { return readCalls; }

int closeAllResources() {
    int closed = 0;
    for (int32_t handle = 0; handle < kMaxHandles; ++handle) {
        if (validHandle(handle)) closed += resClose(handle) == 0 ? 1 : 0;
    }
    return closed;
}

std::optional<std::time_t> sourceDateEpoch(Error *error) {
    const char *value = std::getenv("SOURCE_DATE_EPOCH");
    if (value == nullptr) return std::nullopt;
    const char *end = value + std::strlen(value);
    long long seconds = -1;
    const auto [rest, failure] = std::from_chars(value, end, seconds);
    // Years beyond 9999 do not fit the time stamp; a 32-bit time_t ends in 2038.
    const long long latest = std::min<long long>(253402300799LL, std::numeric_limits<std::time_t>::max());
    if (failure != std::errc{} || rest != end || value == end || seconds < 0 || seconds > latest) {
        fail(error, ErrorKind::usage, std::string("SOURCE_DATE_EPOCH is not a count of seconds: \"") + value + "\"");
        return std::nullopt;
    }
    return static_cast<std::time_t>(seconds);
}

LocalTime currentTime() {
    std::tm tm{};
    if (const std::optional<std::time_t> fixed = sourceDateEpoch(nullptr)) {
        ::gmtime_r(&*fixed, &tm);
    } else {
        const std::time_t now = std::time(nullptr);
        ::localtime_r(&now, &tm);
    }
    return fromTm(tm);
}

}  // namespace vorl::host
