#include "hostlib/core/input_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vorl::host {

namespace {

constexpr size_t kChunk = 64 * 1024;

// Always false; builds no message when nobody asks for one (the plug-in's
// open service passes no error).
bool failWithErrno(Error *error, ErrorKind kind, int cause) {
    if (error == nullptr) return false;
    return fail(error, kind, std::string("cannot read the file: ") + std::strerror(cause));
}

// The reason a non-regular file is refused as a resource.
bool failNotRegular(Error *error, mode_t mode) {
    if (error == nullptr) return false;
    if (S_ISDIR(mode)) return failWithErrno(error, ErrorKind::usage, EISDIR);
    std::string message = std::string(fileTypeName(mode)) + ", not a regular file";
    // A pipe (such as <(cat sheet.prn)) would be used up by the first read.
    if (S_ISFIFO(mode)) message += "; its data can be read only once: save it to a file first and name that file";
    return fail(error, ErrorKind::usage, std::move(message));
}

// stat of path when it is a regular file; false with *error otherwise.
bool statRegular(const char *path, struct stat *info, Error *error) {
    if (path == nullptr) return failWithErrno(error, ErrorKind::usage, ENOENT);
    if (::stat(path, info) != 0) return failWithErrno(error, ErrorKind::usage, errno);
    if (!S_ISREG(info->st_mode)) return failNotRegular(error, info->st_mode);
    return true;
}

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
    struct stat before {};
    if (!statRegular(path, &before, error)) return -1;
    // O_NONBLOCK: should the path have become a FIFO since the stat, the
    // open still returns at once, and the fstat below refuses it.
    int fd = -1;
    do {
        fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        failWithErrno(error, ErrorKind::usage, errno);
        return -1;
    }
    if (::fstat(fd, info) != 0 || !S_ISREG(info->st_mode)) {
        failNotRegular(error, info->st_mode);
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool checkRegularFile(const char *path, Error *error) {
    struct stat info {};
    if (!statRegular(path, &info, error)) return false;
    if (::faccessat(AT_FDCWD, path, R_OK, AT_EACCESS) != 0) return failWithErrno(error, ErrorKind::usage, errno);
    return true;
}

int openInputStream(const std::string &path, Error *error) {
    if (path == "-") return STDIN_FILENO;
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        failWithErrno(error, ErrorKind::input, errno);
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        failWithErrno(error, ErrorKind::input, EISDIR);
        return -1;
    }
    return fd;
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
        const ssize_t got = ::read(fd, bytes->data() + room, static_cast<size_t>(wanted));
        bytes->resize(room + static_cast<size_t>(got > 0 ? got : 0));
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            return failWithErrno(error, ErrorKind::input, errno);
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
