#include "hostlib/core/input_file.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "hostlib/core/stop_request.h"

namespace vorl::host {

namespace {

constexpr size_t kChunk = 64 * 1024;

// Always false; builds no message when nobody asks for one (the plug-in's
// open service passes no error).
bool failWithErrno(Error *error, ErrorKind kind, int cause) {
    if (error == nullptr) return false;
    return fail(error, kind, std::string("cannot read the file: ") + std::strerror(cause));
}

// Whether a refused pipe is explained as a resource's: a file named on the
// command line can be saved first and named in its place.
enum class PipeHint { saveFirst, none };

// The reason a non-regular file is refused.
bool failNotRegular(Error *error, mode_t mode, PipeHint hint) {
    if (error == nullptr) return false;
    if (S_ISDIR(mode)) return failWithErrno(error, ErrorKind::usage, EISDIR);
    std::string message = std::string(fileTypeName(mode)) + ", not a regular file";
    // A pipe (such as <(cat sheet.prn)) would be used up by the first read.
    if (S_ISFIFO(mode) && hint == PipeHint::saveFirst)
        message += "; its data can be read only once: save it to a file first and name that file";
    return fail(error, ErrorKind::usage, std::move(message));
}

// stat of path when it is a regular file; false with *error otherwise.
bool statRegular(const char *path, struct stat *info, PipeHint hint, Error *error) {
    if (path == nullptr) return failWithErrno(error, ErrorKind::usage, ENOENT);
    if (::stat(path, info) != 0) return failWithErrno(error, ErrorKind::usage, errno);
    if (!S_ISREG(info->st_mode)) return failNotRegular(error, info->st_mode, hint);
    return true;
}

int openRegular(const char *path, struct stat *info, PipeHint hint, Error *error) {
    struct stat before {};
    if (!statRegular(path, &before, hint, error)) return -1;
    // O_NONBLOCK: should the path have become a FIFO since the stat, the
    // open still returns at once, and the fstat below refuses it.
    int fd = -1;
    do {
        fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR && stopRequested() == StopLevel::none);
    if (fd < 0) {
        failWithErrno(error, ErrorKind::usage, errno);
        return -1;
    }
    if (::fstat(fd, info) != 0 || !S_ISREG(info->st_mode)) {
        failNotRegular(error, info->st_mode, hint);
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool failStopped(Error *error) { return fail(error, ErrorKind::cancelled, "stopped while waiting for input"); }

}  // namespace

const char *fileTypeName(mode_t mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a file";
}

std::string sizeText(uint64_t bytes) {
    constexpr uint64_t kKiB = 1024;
    if (bytes >= kKiB * kKiB * kKiB && bytes % (kKiB * kKiB * kKiB) == 0)
        return std::to_string(bytes / (kKiB * kKiB * kKiB)) + " GiB";
    if (bytes >= kKiB * kKiB && bytes % (kKiB * kKiB) == 0) return std::to_string(bytes / (kKiB * kKiB)) + " MiB";
    if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
    return std::to_string(bytes) + " bytes";
}

int openRegularFile(const char *path, struct stat *info, Error *error) {
    return openRegular(path, info, PipeHint::saveFirst, error);
}

bool readRegularFile(const std::string &path, uint64_t limit, std::vector<uint8_t> *bytes, struct stat *info,
                     Error *error) {
    struct stat opened {};
    const int fd = openRegular(path.c_str(), &opened, PipeHint::none, error);
    if (fd < 0) return false;
    const bool read = readAllWithin(fd, limit, bytes, error);
    ::close(fd);
    if (info != nullptr) *info = opened;
    return read;
}

bool checkRegularFile(const char *path, Error *error) {
    struct stat info {};
    if (!statRegular(path, &info, PipeHint::saveFirst, error)) return false;
    if (::faccessat(AT_FDCWD, path, R_OK, AT_EACCESS) != 0) return failWithErrno(error, ErrorKind::usage, errno);
    return true;
}

int openInputStream(const std::string &path, Error *error) {
    if (path == "-") return STDIN_FILENO;
    // O_NONBLOCK: a FIFO opens at once, also without a writer, which
    // readInput then waits for.
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR && stopRequested() == StopLevel::none);
    if (fd < 0) {
        failWithErrno(error, ErrorKind::input, errno);
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int cause = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        failWithErrno(error, ErrorKind::input, cause);
        return -1;
    }
    return fd;
}

InputWait waitForInput(int fd) {
    for (;;) {
        if (stopRequested() != StopLevel::none) return InputWait::stopped;
        pollfd watch{fd, POLLIN, 0};
        const int ready = ::poll(&watch, 1, 100);
        if (stopRequested() != StopLevel::none) return InputWait::stopped;
        if (ready > 0) return InputWait::ready;
        if (ready < 0 && errno == EINTR) return InputWait::interrupted;
        // A failed poll (no memory) is taken as readiness: the read says why.
        if (ready < 0) return InputWait::ready;
    }
}

ssize_t readInput(int fd, void *buffer, size_t size, Error *error) {
    for (;;) {
        const InputWait wait = waitForInput(fd);
        if (wait == InputWait::stopped) {
            failStopped(error);
            return -1;
        }
        if (wait == InputWait::interrupted) continue;
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0) return got;
        // EINTR: a signal while another reader of the same pipe took what
        // poll saw; EAGAIN: the same on a descriptor opened non-blocking.
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        const int cause = errno;
        failWithErrno(error, ErrorKind::input, cause);
        errno = cause;
        return -1;
    }
}

bool readAllWithin(int fd, uint64_t limit, std::vector<uint8_t> *bytes, Error *error) {
    const std::string over = "larger than the limit of " + sizeText(limit);
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        if (static_cast<uint64_t>(info.st_size) > limit) return fail(error, ErrorKind::input, over);
        bytes->reserve(static_cast<size_t>(info.st_size));
    }
    for (;;) {
        const size_t room = bytes->size();
        // One byte more than the limit allows tells an input that is too long.
        const uint64_t wanted = std::min<uint64_t>(kChunk, limit + 1 - room);
        bytes->resize(room + static_cast<size_t>(wanted));
        const ssize_t got = readInput(fd, bytes->data() + room, static_cast<size_t>(wanted), error);
        bytes->resize(room + static_cast<size_t>(got > 0 ? got : 0));
        if (got == 0) return true;
        if (got < 0) {
            bytes->clear();
            return false;
        }
        if (bytes->size() > limit) {
            bytes->clear();
            bytes->shrink_to_fit();
            return fail(error, ErrorKind::input, over);
        }
    }
}

bool readInputFile(const std::string &path, uint64_t limit, std::vector<uint8_t> *bytes, Error *error) {
    const int fd = openInputStream(path, error);
    if (fd < 0) return false;
    const bool read = readAllWithin(fd, limit, bytes, error);
    if (fd != STDIN_FILENO) ::close(fd);
    return read;
}

bool splitLines(const std::vector<uint8_t> &text, uint64_t lineLimit, std::vector<std::string> *lines, Error *error) {
    size_t start = 0;
    for (size_t number = 1; start < text.size(); ++number) {
        size_t end = start;
        while (end < text.size() && text[end] != '\n') ++end;
        size_t length = end - start;
        if (length > 0 && text[start + length - 1] == '\r') --length;
        if (length > lineLimit) {
            return fail(error, ErrorKind::input,
                        "line " + std::to_string(number) + " is longer than the limit of " + sizeText(lineLimit));
        }
        lines->emplace_back(reinterpret_cast<const char *>(text.data()) + start, length);
        start = end + 1;
    }
    return true;
}

}  // namespace vorl::host
