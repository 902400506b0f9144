#include "hostlib/outputs/descriptor_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <deque>
#include <vector>

#include "hostlib/outputs/output_lock.h"
#include "hostlib/text/i18n.h"

namespace vorl::host {

namespace {

// A descriptor number: digits only, no sign, no leading junk.
std::optional<int> number(std::string_view text) {
    int value = 0;
    if (text.empty() || text.size() > 9) return std::nullopt;
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (problem != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::vector<std::string_view> split(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start) parts.push_back(path.substr(start, end - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return parts;
}

// The descriptor an absolute path with no "." or ".." names as it is
// written: /dev/stdout, /dev/fd/N, /proc/self/fd/N, /proc/PID/fd/N,
// /proc/PID/task/TID/fd/N.
std::optional<int> descriptorOfText(std::string_view path) {
    if (path == "/dev/stdin") return 0;
    if (path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    const std::vector<std::string_view> parts = split(path);
    const size_t n = parts.size();
    if (n < 3 || parts[n - 2] != "fd") return std::nullopt;
    const std::optional<int> fd = number(parts[n - 1]);
    if (!fd) return std::nullopt;
    if (n == 3 && parts[0] == "dev") return fd;
    if (parts[0] != "proc") return std::nullopt;
    const std::string self = std::to_string(::getpid());
    if (n == 4 && (parts[1] == "self" || parts[1] == "thread-self" || parts[1] == self)) return fd;
    if (n == 6 && parts[1] == self && parts[2] == "task" && number(parts[3])) return fd;
    return std::nullopt;
}

}  // namespace

std::optional<int> namedDescriptor(std::string_view path) {
    if (path == "-") return STDOUT_FILENO;
    if (path.empty()) return std::nullopt;
    // As written, also where /dev/fd or /proc is missing.
    if (const std::optional<int> fd = descriptorOfText(path)) return fd;
    std::string start;
    if (path.front() != '/') {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd) == nullptr) return std::nullopt;
        start = cwd;
        start += '/';
    }
    start += path;
    // The components still to walk, and the directory reached so far (its
    // links already replaced by what they point to).
    std::deque<std::string> rest;
    for (std::string_view part : split(start)) rest.emplace_back(part);
    std::string reached;
    int links = 0;
    while (!rest.empty()) {
        const std::string part = std::move(rest.front());
        rest.pop_front();
        if (part == ".") continue;
        if (part == "..") {
            reached.erase(std::min(reached.size(), reached.rfind('/')));
            continue;
        }
        const std::string candidate = reached + "/" + part;
        if (rest.empty()) {
            if (const std::optional<int> fd = descriptorOfText(candidate)) return fd;
        }
        struct stat info {};
        if (::lstat(candidate.c_str(), &info) != 0) return std::nullopt;
        if (!S_ISLNK(info.st_mode)) {
            reached = candidate;
            continue;
        }
        if (++links > 40) return std::nullopt;
        char to[PATH_MAX];
        const ssize_t length = ::readlink(candidate.c_str(), to, sizeof to);
        if (length <= 0 || static_cast<size_t>(length) >= sizeof to) return std::nullopt;
        const std::string_view target(to, static_cast<size_t>(length));
        if (target.front() == '/') reached.clear();
        const std::vector<std::string_view> parts = split(target);
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) rest.emplace_front(*it);
    }
    return std::nullopt;
}

std::string descriptorName(int fd) { return fd == STDOUT_FILENO ? "stdout" : "/dev/fd/" + std::to_string(fd); }

bool refuseTerminal(int fd, const std::string &name, Error *error) {
    if (::isatty(fd) != 1) return true;
    if (name == "-") {
        return fail(error, ErrorKind::usage,
                    _("-o - would write printer bytes to the terminal; redirect standard output (-o - > FILE, or "
                      "| lp -o raw)"));
    }
    return fail(error, ErrorKind::usage,
                format(_("%1$s is a terminal: printer bytes would reach the screen; name the printer's device "
                         "(such as /dev/usb/lp0), a file, or redirect standard output (-o - > FILE)"),
                       {name}));
}

bool wantsLock(const struct stat &info) { return !(S_ISCHR(info.st_mode) && ::major(info.st_rdev) == 1); }

bool checkDescriptorOutput(int fd, Error *error) {
    if (fd != STDIN_FILENO && fd != STDERR_FILENO) return true;
    return fail(error, ErrorKind::usage,
                format(_("%1$s is the program's standard input or error, which carry its pages and messages; name a "
                         "device, a file, or - for standard output"),
                       {fd == STDIN_FILENO ? std::string("/dev/stdin") : std::string("/dev/stderr")}));
}

std::unique_ptr<PrinterOutput> openNamedDescriptor(int fd, Error *error) {
    const std::string name = descriptorName(fd);
    if (!checkDescriptorOutput(fd, error)) return nullptr;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) {
        fail(error, ErrorKind::printer, format(_("%1$s is not open: nothing was sent"), {name}));
        return nullptr;
    }
    if ((flags & O_ACCMODE) == O_RDONLY) {
        fail(error, ErrorKind::printer, format(_("%1$s is open for reading only: nothing was sent"), {name}));
        return nullptr;
    }
    if (!refuseTerminal(fd, fd == STDOUT_FILENO ? "-" : name, error)) return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int cause = errno;
        fail(error, ErrorKind::printer,
             name + " is closed: " + std::strerror(cause) + " (errno " + std::to_string(cause) + ")");
        return nullptr;
    }
    std::unique_ptr<OutputLock> lock;
    if ((S_ISREG(info.st_mode) || S_ISCHR(info.st_mode)) && wantsLock(info)) {
        lock = lockOutput(fd, name, error);
        if (!lock) return nullptr;
    }
    return openDescriptorOutput(name, S_ISREG(info.st_mode) ? OutputRole::file : OutputRole::printer, fd, false,
                                std::move(lock));
}

OutputRole descriptorRole(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? OutputRole::file : OutputRole::printer;
}

}  // namespace vorl::host
