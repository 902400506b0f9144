/*
 * Serves a table of callbacks that read files by small integer handle and tell the time. A handle
 * is an index into three parallel arrays: the descriptor, the bytes read ahead and the count left
 * for skipped reads. Opening a file resets all three for its slot, and the read, seek and close
 * calls check the handle before touching them. Reads come either from the buffer or, while
 * skipping is on, as zeros counted against the file size. The state is global and has no lock.
 */
#include "host_services.h"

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
#include <vector>

#include "heap_services.h"

namespace vorl::host {

namespace {

// The plug-in opens one file at a time; a few spare handles keep a misbehaving
// caller bounded without failing a correct one.
constexpr int kMaxHandles = 8;
// A slot is free when it holds -1, since 0 is a valid descriptor; plain zero initialization would
// make every slot look open.
std::array<int, kMaxHandles> handles = [] {
    std::array<int, kMaxHandles> all{};
    all.fill(-1);
    return all;
}();

// What one read(2) brought in for a handle and the plug-in has not taken
// yet: the plug-in reads a byte or 512 at a time.
constexpr size_t kReadBuffer = 64 * 1024;
// The bytes not yet handed out are those from at up to end; equal values mean the buffer is empty
// and the next read must refill it.
struct ReadBuffer {
    std::vector<uint8_t> bytes;
    size_t at = 0;
    size_t end = 0;
};
std::array<ReadBuffer, kMaxHandles> readBuffers;

bool readsSkipped = false;
// Per handle, what a skipped read has left to serve; -1 before the first.
std::array<int64_t, kMaxHandles> skipLeft = [] {
    std::array<int64_t, kMaxHandles> all{};
    all.fill(-1);
    return all;
}();

// The bytes a read would give: as many as are left before the end, zeros.
int32_t skipRead(int32_t handle, void *buffer, int32_t count) {
    int64_t &left = skipLeft[static_cast<size_t>(handle)];
    // The first skipped read measures what lies between the file position and the end, and later
    // ones only count down. A 1000-byte file read 512 at a time from its start gives 512, 488,
    // then 0.
    if (left < 0) {
        const int fd = handles[static_cast<size_t>(handle)];
        struct stat info {};
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        if (at < 0 || ::fstat(fd, &info) != 0) return -1;
        // A position past the end of the file would make the difference negative, so it counts as
        // nothing left.
        left = std::max<int64_t>(0, static_cast<int64_t>(info.st_size) - at);
    }
    const auto served = static_cast<int32_t>(std::min<int64_t>(left, count));
    left -= served;
    std::memset(buffer, 0, static_cast<size_t>(served));
    return served;
}

// The range test comes first because the handle is the caller's number and indexes the array right
// after it.
bool validHandle(int32_t handle) {
    return handle >= 0 && handle < kMaxHandles && handles[static_cast<size_t>(handle)] >= 0;
}

int32_t getLocalTime(LocalTime *time) {
    *time = currentTime();
    return 0;
}

int32_t resOpen(const char *path) {
    if (path == nullptr) return -1;
    // Takes the lowest free slot, so a closed handle's number is given out again; with all eight
    // in use the open is refused before any descriptor is created.
    size_t slot = 0;
    while (slot < handles.size() && handles[slot] >= 0) ++slot;
    if (slot == handles.size()) return -1;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    // A directory opens but cannot be read: refuse it here.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    handles[slot] = fd;
    // A reused slot still carries the previous file's count, which must be measured afresh for
    // this one.
    skipLeft[slot] = -1;
    readBuffers[slot].at = readBuffers[slot].end = 0;
    return static_cast<int32_t>(slot);
}

int32_t resRead(int32_t handle, void *buffer, int32_t count) {
    if (!validHandle(handle) || buffer == nullptr || count < 0) return -1;
    if (readsSkipped) return skipRead(handle, buffer, count);
    ReadBuffer &held = readBuffers[static_cast<size_t>(handle)];
    // Refills only once everything held has been handed out, so unread bytes are never
    // overwritten. The storage is allocated on the first read.
    if (held.at == held.end) {
        if (held.bytes.size() < kReadBuffer) held.bytes.resize(kReadBuffer);
        ssize_t got = -1;
        do {
            got = ::read(handles[static_cast<size_t>(handle)], held.bytes.data(), held.bytes.size());
        } while (got < 0 && errno == EINTR);
        if (got < 0) return -1;
        held.at = 0;
        held.end = static_cast<size_t>(got);
    }
    // Serves from the buffer alone and does not refill to complete a request: with 100 bytes held
    // and 512 asked for, it returns 100 and the next call reads on. At the end of the file both
    // marks are 0, so it returns 0.
    const size_t served = std::min(held.end - held.at, static_cast<size_t>(count));
    std::memcpy(buffer, held.bytes.data() + held.at, served);
    held.at += served;
    return static_cast<int32_t>(served);
}

int32_t resSeek(int32_t handle, int32_t offset, int32_t whence) {
    if (!validHandle(handle)) return -1;
    // The file position is past what the buffer still holds.
    ReadBuffer &held = readBuffers[static_cast<size_t>(handle)];
    const off_t back = static_cast<off_t>(held.end - held.at);
    held.at = held.end = 0;
    // A relative seek counts from what the caller has consumed, not from the descriptor's
    // position. After 512 bytes taken from a full 65536-byte buffer, 65024 are unread, so a seek
    // by 10 moves the descriptor by -65014, to 522.
    const off_t position =
        ::lseek(handles[static_cast<size_t>(handle)], whence == SEEK_CUR ? offset - back : offset, whence);
    return position < 0 || position > INT32_MAX ? -1 : static_cast<int32_t>(position);
}

int32_t resClose(int32_t handle) {
    if (!validHandle(handle)) return -1;
    ::close(handles[static_cast<size_t>(handle)]);
    handles[static_cast<size_t>(handle)] = -1;
    // Assigning an empty buffer also gives up its storage, so a closed slot holds no 64 KiB block.
    readBuffers[static_cast<size_t>(handle)] = {};
    return 0;
}

LocalTime fromTm(const std::tm &tm) {
    LocalTime time{};
    // std::tm counts years from 1900 and months from 0: March 2024 is stored there as 124 and 2.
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
    // The initializers are positional, so their order must match the members of HostServices.
    return HostServices{nullptr, heapAllocate, heapFree, getLocalTime, resOpen, resRead, resSeek, resClose};
}

void setResourceReadsSkipped(bool skipped) { readsSkipped = skipped; }

int openResourceHandles() {
    int open = 0;
    for (int fd : handles) open += fd >= 0 ? 1 : 0;
    return open;
}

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
    // The whole string must be digits: "12x" stops before the end, an empty string parses nothing,
    // and a number too large for long long sets the error code. A minus sign does parse, so
    // negative values are refused separately.
    if (failure != std::errc{} || rest != end || value == end || seconds < 0 || seconds > latest) {
        fail(error, ErrorKind::usage, std::string("SOURCE_DATE_EPOCH is not a count of seconds: \"") + value + "\"");
        return std::nullopt;
    }
    return static_cast<std::time_t>(seconds);
}

LocalTime currentTime() {
    std::tm tm{};
    // An unset variable and a malformed one both come back as nullopt here, so both fall through
    // to the local clock.
    if (const std::optional<std::time_t> fixed = sourceDateEpoch(nullptr)) {
        ::gmtime_r(&*fixed, &tm);
    } else {
        const std::time_t now = std::time(nullptr);
        ::localtime_r(&now, &tm);
    }
    return fromTm(tm);
}

}  // namespace vorl::host
