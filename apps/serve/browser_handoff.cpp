/*
 * Writes a small redirect page into a fresh private directory and ties both to the lifetime of one
 * object. create() makes the directory, then the file, and hands out an object only once the whole
 * page is written; a failure on the way removes what was made. The two path strings are the
 * ownership: a move empties them in the source, so only the last holder removes the pair.
 */
#include "apps/serve/browser_handoff.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "apps/serve/html.h"

namespace vorl::serve {

namespace {

std::string baseDirectory() {
    // A value counts only if it is absolute and names a directory: with XDG_RUNTIME_DIR=run/me the
    // search goes on to TMPDIR.
    for (const char *name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char *value = std::getenv(name);
        struct stat info {};
        if (value != nullptr && value[0] == '/' && ::stat(value, &info) == 0 && S_ISDIR(info.st_mode)) return value;
    }
    return "/tmp";
}

// The page: a refresh to the address, and a link for a browser that does
// not follow it.
std::string redirectPage(const std::string &url) {
    const std::string target = escape(url);
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta http-equiv=\"refresh\" content=\"0;url=" +
           target + "\">\n<title>vorl serve</title>\n</head>\n<body>\n<p><a href=\"" + target +
           "\">Open the wizard</a></p>\n</body>\n</html>\n";
}

bool writeAll(int fd, const std::string &bytes) {
    size_t done = 0;
    // write() may take only part of the bytes, so each round goes on from done; a result of 0 is a
    // failure, not an endless loop.
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

std::optional<BrowserHandoff> BrowserHandoff::create(const std::string &url, host::Error *error) {
    std::string pattern = baseDirectory() + "/vorl-serve-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp makes the directory with mode 0700.
    if (::mkdtemp(name.data()) == nullptr) {
        host::fail(error, host::ErrorKind::input,
                   "cannot make a private directory in " + baseDirectory() + ": " + std::strerror(errno));
        return std::nullopt;
    }
    const std::string directory = name.data();
    const std::string file = directory + "/open.html";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // The umask can take bits from the mode given to open(), so fchmod() sets it exactly. The
    // chain stops at the first failure, whose errno is saved before the clean-up calls can change
    // it.
    const bool written = fd >= 0 && ::fchmod(fd, 0600) == 0 && writeAll(fd, redirectPage(url));
    const int code = errno;
    if (fd >= 0) ::close(fd);
    if (!written) {
        ::unlink(file.c_str());
        ::rmdir(directory.c_str());
        host::fail(error, host::ErrorKind::input, "cannot write " + file + ": " + std::strerror(code));
        return std::nullopt;
    }
    return BrowserHandoff(directory, file);
}

BrowserHandoff::BrowserHandoff(BrowserHandoff &&other) noexcept
    : directory_(std::move(other.directory_)), file_(std::move(other.file_)) {
    // A moved-from string may still hold text; emptied, it leaves remove() nothing to delete.
    other.directory_.clear();
    other.file_.clear();
}

BrowserHandoff &BrowserHandoff::operator=(BrowserHandoff &&other) noexcept {
    if (this != &other) {
        remove();
        directory_ = std::move(other.directory_);
        file_ = std::move(other.file_);
        other.directory_.clear();
        other.file_.clear();
    }
    return *this;
}

BrowserHandoff::~BrowserHandoff() { remove(); }

void BrowserHandoff::remove() {
    // rmdir() takes only an empty directory, so the file goes first.
    if (!file_.empty()) ::unlink(file_.c_str());
    if (!directory_.empty()) ::rmdir(directory_.c_str());
    file_.clear();
    directory_.clear();
}

}  // namespace vorl::serve
