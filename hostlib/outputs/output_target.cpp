/*
 * Turns a requested output into an OutputTarget and opens it. parseOutput() picks the queue, the
 * -o value or the virtual printer; after that the small functions forward to the target's kind.
 * openPath() opens first and then tests the descriptor for kind, terminal and lock, so that a path
 * replaced in between is noticed. Two process-wide values are shared: whether stdout was closed,
 * found by guardStandardStreams(), and the opener set by registerQueueOpener(). Both have to be
 * set before an output that depends on them is opened.
 */
#include "hostlib/outputs/output_target.h"

#include "hostlib/outputs/path_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "hostlib/text/i18n.h"
#include "hostlib/outputs/output_notice.h"
#include "hostlib/outputs/output_lock.h"
#include "hostlib/core/stop_request.h"
#include "hostlib/outputs/descriptor_output.h"
#include "hostlib/outputs/file_output.h"

namespace vorl::host {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool stdoutClosed = false;
QueueOpener queueOpener = nullptr;

std::string errnoText(int error) {
    return std::string(std::strerror(error)) + " (errno " + std::to_string(error) + ")";
}

}  // namespace

// The deepest existing directory on the way to path, links resolved, with
// the rest appended: where a file of that name would really be created.
std::filesystem::path whereItWouldBe(const std::string &path) {
    // The error_code overloads keep a missing or unreadable directory from throwing; an error here
    // is an answer to work with.
    std::error_code error;
    fs::path absolute = fs::absolute(path, error).lexically_normal();
    if (error) return fs::path(path);
    fs::path rest;
    fs::path dir = absolute;
    // Each turn moves the last component of dir to the front of rest, until what is left of dir
    // exists. For /tmp/a/b with only /tmp present, two turns fail and the third resolves /tmp. The
    // root needs no resolving, so reaching it returns the absolute path as it is.
    while (!dir.empty() && dir != dir.root_path()) {
        const fs::path real = fs::canonical(dir, error);
        if (!error) return (real / rest).lexically_normal();
        rest = dir.filename() / rest;
        dir = dir.parent_path();
    }
    return absolute;
}

bool underDev(const std::filesystem::path &where) {
    const std::string text = where.string();
    // The slash in the prefix keeps a sibling such as /devices/x from matching.
    return text == "/dev" || text.starts_with("/dev/");
}

// Tries the resolved name first, then the nearest parent that stat() can reach, which catches a
// /dev seen under another name. A bare "job.prn" has an empty parent, so "." is examined instead.
bool wouldBeUnderDev(const std::string &path) {
    if (underDev(whereItWouldBe(path))) return true;
    fs::path dir = fs::path(path).parent_path();
    for (;;) {
        struct stat info {};
        if (::stat(dir.empty() ? "." : dir.c_str(), &info) == 0) return isUnderDev(info);
        // An empty path or the root has no parent left to try; without this test the loop would
        // not end.
        if (dir.empty() || dir == dir.parent_path()) return false;
        dir = dir.parent_path();
    }
}

// An open path's descriptor must be what the path was when it was checked.
bool sameKind(PathKind kind, const struct stat &info) {
    switch (kind) {
        case PathKind::device:
            return S_ISCHR(info.st_mode);
        case PathKind::fifo:
            return S_ISFIFO(info.st_mode);
    }
    return false;
}

namespace {

// open(2) that a stop request interrupts: -1 with errno, or -2 after a stop.
int openListening(const char *path, int flags, mode_t mode = 0) {
    // A signal makes open() fail with EINTR. Unless it brought a stop request, the open is simply
    // repeated. The separate -2 tells callers that errno is not the reason.
    for (;;) {
        const int fd = ::open(path, flags, mode);
        if (fd >= 0 || errno != EINTR) return fd;
        if (stopRequested() != StopLevel::none) return -2;
    }
}

// Opens a FIFO for writing without hanging in open(): while nobody reads it,
// says what is awaited and tries again, until a reader comes, a stop is
// asked for or kReaderWaitSeconds pass. -1 with *error.
int openFifo(const std::string &path, Error *error) {
    const Clock::time_point start = Clock::now();
    bool announced = false;
    for (;;) {
        // With O_NONBLOCK, opening a FIFO for writing fails with ENXIO while it has no reader,
        // instead of blocking. That is the one error this loop waits out.
        const int fd = openListening(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        // A stop may also arrive during the sleep or just as a reader appears, so it is asked for
        // again here; a descriptor already obtained is then closed unused.
        const bool stopped = fd == -2 || stopRequested() != StopLevel::none;
        if (fd >= 0 && !stopped) return fd;
        if (fd >= 0) ::close(fd);
        if (stopped) {
            fail(error, ErrorKind::cancelled,
                 format(_("stopped while waiting for a reader of %1$s; nothing was sent"), {path}));
            return -1;
        }
        if (errno != ENXIO) {
            const int cause = errno;
            fail(error, ErrorKind::printer, format(_("cannot open %1$s for writing: %2$s"), {path, errnoText(cause)}));
            return -1;
        }
        // Said on the first failed try alone, or the notice would repeat about 20 times a second.
        if (!announced) {
            announced = true;
            outputNotice(
                format(_("waiting for a program to read %1$s (a FIFO nobody reads yet); Ctrl-C stops"), {path}));
        }
        // Tested after an attempt, so the FIFO is tried at least once. At 50 ms a turn, 60 seconds
        // allow roughly 1200 tries.
        if (Clock::now() - start >= std::chrono::seconds(kReaderWaitSeconds)) {
            fail(error, ErrorKind::printer,
                 format(_("nothing read %1$s for %2$s s; nothing was sent"),
                        {path, std::to_string(kReaderWaitSeconds)}));
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

// Until openDescriptorOutput() takes fd, this function owns it, so each refusal after the open
// closes it before returning.
std::unique_ptr<PrinterOutput> openPath(const OutputTarget &target, PathKind kind, Error *error) {
    const std::string &path = target.path;
    if (!checkLinksOnTheWay(path, error)) return nullptr;
    int fd = -1;
    if (kind == PathKind::fifo) {
        fd = openFifo(path, error);
        if (fd < 0) return nullptr;
    } else {
        // Without O_CREAT a missing path gives ENOENT rather than a new file, and missingPrinter()
        // then words the error. O_NOCTTY keeps a terminal opened by mistake from becoming the
        // controlling one.
        fd = openListening(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd == -2) {
            fail(error, ErrorKind::cancelled, format(_("stopped while opening %1$s; nothing was sent"), {path}));
            return nullptr;
        }
        if (fd < 0) {
            // Copied before the translation and formatting calls, which may overwrite errno.
            const int cause = errno;
            if (cause == ENOENT) {
                if (error != nullptr) *error = missingPrinter(path);
                return nullptr;
            }
            const char *pattern = _("cannot open %1$s for writing: %2$s");
            if (cause == EACCES) {
                pattern = _("cannot open %1$s for writing: %2$s; see the permissions of the device (group lp)");
            } else if (cause == ELOOP || cause == ENXIO || cause == EEXIST) {
                pattern = _("cannot open %1$s for writing: %2$s; it changed since it was checked: nothing was sent");
            }
            fail(error, ErrorKind::printer, format(pattern, {path, errnoText(cause)}));
            return nullptr;
        }
    }
    struct stat info {};
    // Shared by the two refusals that have a message of their own; the terminal and lock checks
    // below fill *error themselves.
    const auto refuse = [&](std::string message) -> std::unique_ptr<PrinterOutput> {
        ::close(fd);
        fail(error, ErrorKind::printer, std::move(message));
        return nullptr;
    };
    if (::fstat(fd, &info) != 0) {
        const int cause = errno;
        return refuse(format(_("cannot open %1$s: %2$s"), {path, errnoText(cause)}));
    }
    // The kind was decided from the path earlier. fstat() describes the object now held open,
    // which a later rename can no longer change.
    if (!sameKind(kind, info)) {
        return refuse(format(_("%1$s changed between its check and its opening; nothing was sent"), {path}));
    }
    // The terminal is never a printer, by whatever name (/dev/tty, $(tty)).
    if (!refuseTerminal(fd, path, error)) {
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<OutputLock> lock;
    if (wantsLock(info)) {
        lock = lockOutput(fd, path, error);
        if (!lock) {
            ::close(fd);
            return nullptr;
        }
    }
    // The true hands over fd: the output closes it, and it keeps the lock as long as it needs it.
    // The lock is null when wantsLock() said no.
    return openDescriptorOutput(path, OutputRole::printer, fd, true, std::move(lock));
}

int descriptorOf(const OutputTarget &target) { return namedDescriptor(target.path).value_or(STDOUT_FILENO); }

std::unique_ptr<PrinterOutput> openStandardOutput(const OutputTarget &target, Error *error) {
    const int fd = descriptorOf(target);
    // Descriptor 1 may be open again by now, on the /dev/null that guardStandardStreams() put
    // there. Writing would then succeed and the job would vanish, so the remembered state decides,
    // not the descriptor.
    if (fd == STDOUT_FILENO && stdoutClosed) {
        fail(error, ErrorKind::printer, _("standard output is closed: nothing was sent"));
        return nullptr;
    }
    return openNamedDescriptor(fd, error);
}

std::string listingPathFor(const std::string &capture) {
    const size_t slash = capture.rfind('/');
    const size_t dot = capture.rfind('.');
    // A dot counts as an extension when it belongs to the last component and is not its first
    // character. "out.d/job" has its dot before the slash and becomes "out.d/job.txt"; "out/.prn"
    // becomes "out/.prn.txt".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    if (hasExtension && capture.substr(dot) == ".txt") return capture.substr(0, dot) + ".listing.txt";
    if (hasExtension) return capture.substr(0, dot) + ".txt";
    return capture + ".txt";
}

// The two options exclude each other, even when both name the same queue. With neither, the
// virtual printer is built directly from the capture path, without parseOutputValue().
std::optional<OutputTarget> parseOutput(const OutputRequest &request, Error *error) {
    if (request.queue && request.output) {
        const OutputKind *named = outputKindNamed("cups");
        // When the -o value is itself a cups one, the user gave a queue twice; otherwise two
        // different outputs were named. A build without that kind gets the second message.
        fail(error, ErrorKind::usage,
             named != nullptr && named->takesText(*request.output) ? _("give the queue once: --queue or -o cups:NAME")
                                                                   : _("--queue and -o name two printers; give one"));
        return std::nullopt;
    }
    if (request.queue) return parseOutputValue(queueOutputValue(*request.queue), OutputSource::commandLine, error);
    if (request.output) return parseOutputValue(*request.output, OutputSource::commandLine, error);
    OutputTarget target;
    target.kind = &virtualPrinterKind();
    target.path = request.capture;
    target.listing = listingPathFor(request.capture);
    return target;
}

OutputRole plannedRole(const OutputTarget &target) { return target.kind->role(target); }

bool mayWait(const OutputTarget &target) { return target.kind->mayWait(); }

std::string describeTarget(const OutputTarget &target) { return target.kind->describe(target); }

std::string announceTarget(const OutputTarget &target) {
    std::string line = target.kind->announce(target);
    // origin is empty when the command line chose the output, so the bracketed source appears for
    // defaults alone.
    if (!target.origin.empty()) line += format(_(" (%1$s)"), {target.origin});
    return line;
}

std::string targetName(const OutputTarget &target) { return target.kind->value(target); }

bool checkTargetNotResource(const OutputTarget &target, const Resources &resources, Error *error) {
    return target.kind->checkNotResource(target, resources, error);
}

bool checkTargetNotOwnFile(const OutputTarget &target, std::span<const OwnFile> files, Error *error) {
    return target.kind->checkNotOwnFile(target, files, error);
}

std::unique_ptr<PrinterOutput> openTarget(const OutputTarget &target, const OpenSettings &settings, Error *error) {
    return target.kind->open(target, settings, error);
}

std::unique_ptr<PrinterOutput> openQueue(const std::string &queue, const OpenSettings &settings, Error *error) {
    // The pointer stays null until registerQueueOpener() is called, and that is reported as a
    // usage error.
    if (queueOpener == nullptr) {
        fail(error, ErrorKind::usage, _("this vorl was built without CUPS (VORL_WITH_CUPS=OFF): no --queue"));
        return nullptr;
    }
    return queueOpener(queue, settings, error);
}

void registerQueueOpener(QueueOpener opener) { queueOpener = opener; }

// Has to run before the program opens anything of its own: open() returns the lowest free number,
// so a later file could become descriptor 1 and receive text meant for stdout.
void guardStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        // EBADF is what marks a descriptor as closed; other results leave it alone.
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        // Going upwards from 0, the lowest free number is normally fd itself and nothing more is
        // needed. Otherwise the descriptor is copied to fd and the spare one closed.
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
        // Recorded even if /dev/null could not be opened, since stdout was closed either way.
        if (fd == STDOUT_FILENO) stdoutClosed = true;
    }
}

bool standardOutputWasClosed() { return stdoutClosed; }

}  // namespace vorl::host
