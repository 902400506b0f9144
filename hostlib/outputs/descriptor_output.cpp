/*
 * Recognises output paths that name a descriptor this process already holds, and opens such a
 * descriptor as a printer output. namedDescriptor finds the number, first from the path's text and
 * then by walking the path. openNamedDescriptor takes a number through its checks in turn
 * (standard input or error, open, writable, no terminal, lock) and returns null with the error set
 * at the first refusal.
 */
#include "hostlib/outputs/descriptor_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <vector>

#include "hostlib/outputs/output_lock.h"
#include "hostlib/outputs/path_walk.h"
#include "hostlib/text/i18n.h"

namespace vorl::host {

namespace {

// A descriptor number: digits only, no sign, no leading junk.
std::optional<int> number(std::string_view text) {
    int value = 0;
    // Nine digits at most, so the value always fits an int: 999999999 is below 2147483647.
    if (text.empty() || text.size() > 9) return std::nullopt;
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing stops at the first character that is no digit, so "3x" is refused by where it ended.
    if (problem != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The descriptor an absolute path with no "." or ".." names as it is
// written: /dev/stdout, /dev/fd/N, /proc/self/fd/N, /proc/PID/fd/N,
// /proc/PID/task/TID/fd/N.
std::optional<int> descriptorOfText(std::string_view path) {
    if (path == "/dev/stdin") return 0;
    if (path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    const std::vector<std::string_view> parts = pathParts(path);
    const size_t n = parts.size();
    // The length test comes first: it keeps the indexes below, n - 2 included, inside the list.
    if (n < 3 || parts[n - 2] != "fd") return std::nullopt;
    const std::optional<int> fd = number(parts[n - 1]);
    if (!fd) return std::nullopt;
    if (n == 3 && parts[0] == "dev") return fd;
    if (parts[0] != "proc") return std::nullopt;
    // Only this process's own number counts: /proc/PID/fd/1 of another process is that process's
    // descriptor, not number 1 here.
    const std::string self = std::to_string(::getpid());
    if (n == 4 && (parts[1] == "self" || parts[1] == "thread-self" || parts[1] == self)) return fd;
    // The thread's number is only checked to be a number, as threads of a process normally share
    // one descriptor table.
    if (n == 6 && parts[1] == self && parts[2] == "task" && number(parts[3])) return fd;
    return std::nullopt;
}

}  // namespace

std::optional<int> namedDescriptor(std::string_view path) {
    if (path == "-") return STDOUT_FILENO;
    if (path.empty()) return std::nullopt;
    // As written, also where /dev/fd or /proc is missing.
    if (const std::optional<int> fd = descriptorOfText(path)) return fd;
    // Else the last component of the path as the system resolves it.
    std::optional<int> found;
    // Only the last component can name the output; a descriptor passed on the way, as in
    // /dev/fd/3/file, leaves found empty.
    const auto named = [&](const std::string &at, bool last) {
        if (last) found = descriptorOfText(at);
        return found.has_value();
    };
    walkPath(path, {.component = named, .link = {}});
    return found;
}

std::string descriptorName(int fd) { return fd == STDOUT_FILENO ? "stdout" : "/dev/fd/" + std::to_string(fd); }

// True means go on. A closed descriptor also passes, since isatty does not return 1 for it, so
// openNamedDescriptor tests for that beforehand.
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

// On Linux /dev/null is character device 1:3, so it takes no lock and several jobs can write to it
// at once.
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
    // Reading the flags changes nothing and fails on a descriptor that is not open.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) {
        fail(error, ErrorKind::printer, format(_("%1$s is not open: nothing was sent"), {name}));
        return nullptr;
    }
    // The access mode is a field, not a single bit, and O_RDONLY is 0 on Linux: it has to be
    // masked and compared. Write-only and read-write both pass.
    if ((flags & O_ACCMODE) == O_RDONLY) {
        fail(error, ErrorKind::printer, format(_("%1$s is open for reading only: nothing was sent"), {name}));
        return nullptr;
    }
    // Standard output goes in as "-" to get the message about redirecting it, even if the path
    // said /dev/stdout.
    if (!refuseTerminal(fd, fd == STDOUT_FILENO ? "-" : name, error)) return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // Kept at once, because the calls that build the message may change errno.
        const int cause = errno;
        fail(error, ErrorKind::printer,
             format(_("%1$s is closed: %2$s (errno %3$s)"), {name, std::strerror(cause), std::to_string(cause)}));
        return nullptr;
    }
    std::unique_ptr<OutputLock> lock;
    // Pipes and sockets go on with a null lock; for a file or device that wants one, null means
    // refusal.
    if ((S_ISREG(info.st_mode) || S_ISCHR(info.st_mode)) && wantsLock(info)) {
        lock = lockOutput(fd, name, error);
        if (!lock) return nullptr;
    }
    return openDescriptorOutput(name, S_ISREG(info.st_mode) ? OutputRole::file : OutputRole::printer, fd, false,
                                std::move(lock));
}

// Gives the role openNamedDescriptor would choose, without opening anything; a descriptor that
// cannot be examined counts as a printer.
OutputRole descriptorRole(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? OutputRole::file : OutputRole::printer;
}

}  // namespace vorl::host
