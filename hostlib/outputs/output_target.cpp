#include "hostlib/outputs/output_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

constexpr std::string_view kQueuePrefix = "cups:";

bool stdoutClosed = false;
QueueOpener queueOpener = nullptr;

std::string errnoText(int error) {
    return std::string(std::strerror(error)) + " (errno " + std::to_string(error) + ")";
}

// The deepest existing directory on the way to path, links resolved, with
// the rest appended: where a file of that name would really be created.
fs::path whereItWouldBe(const std::string &path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error).lexically_normal();
    if (error) return fs::path(path);
    fs::path rest;
    fs::path dir = absolute;
    while (!dir.empty() && dir != dir.root_path()) {
        const fs::path real = fs::canonical(dir, error);
        if (!error) return (real / rest).lexically_normal();
        rest = dir.filename() / rest;
        dir = dir.parent_path();
    }
    return absolute;
}

bool underDev(const fs::path &where) {
    const std::string text = where.string();
    return text == "/dev" || text.starts_with("/dev/");
}

// Where a file of that name would be created is /dev, or on a file system
// mounted there, by its path or by the device of the deepest directory on
// the way that exists (a bind mount of /dev, /proc/self/root/dev, a link).
bool wouldBeUnderDev(const std::string &path) {
    if (underDev(whereItWouldBe(path))) return true;
    fs::path dir = fs::path(path).parent_path();
    for (;;) {
        struct stat info {};
        if (::stat(dir.empty() ? "." : dir.c_str(), &info) == 0) return isUnderDev(info);
        if (dir.empty() || dir == dir.parent_path()) return false;
        dir = dir.parent_path();
    }
}

// "-o lp0": most likely a device meant, but it writes a file of that name.
OutputTarget withTypoNote(OutputTarget target) {
    if (target.kind == TargetKind::file && target.path.find('/') == std::string::npos) {
        std::error_code ignored;
        const fs::path cwd = fs::current_path(ignored);
        target.note = format(_("note: -o %1$s is not a device: the job goes into a file named %1$s in %2$s (a "
                               "printer is a device such as /dev/usb/lp0)"),
                             {target.path, cwd.string()});
    }
    return target;
}

std::optional<OutputTarget> pathTarget(const std::string &path, Error *error) {
    if (!checkLinksOnTheWay(path, error)) return std::nullopt;
    OutputTarget target;
    target.path = path;
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) {
        if (errno != ENOENT) {
            // Let the open say why (a directory on the way that cannot be read).
            target.kind = TargetKind::file;
            return withTypoNote(target);
        }
        if (wouldBeUnderDev(path)) {
            if (error != nullptr) *error = missingPrinter(path);
            return std::nullopt;
        }
        target.kind = TargetKind::file;
        return withTypoNote(target);
    }
    struct stat info = link;
    if (S_ISLNK(link.st_mode) && ::stat(path.c_str(), &info) != 0) {
        // Where the link points: a missing node under /dev is a missing printer.
        std::error_code unreadable;
        fs::path to = fs::read_symlink(path, unreadable);
        if (!unreadable && to.is_relative()) to = fs::path(path).parent_path() / to;
        if (!unreadable && wouldBeUnderDev(to.string())) {
            if (error != nullptr) *error = missingPrinter(path);
        } else {
            fail(error, ErrorKind::usage,
                 format(_("%1$s is a symbolic link to nothing; name the file itself"), {path}));
        }
        return std::nullopt;
    }
    if (S_ISCHR(info.st_mode)) {
        target.kind = TargetKind::device;
    } else if (S_ISFIFO(info.st_mode)) {
        target.kind = TargetKind::fifo;
    } else if (S_ISREG(info.st_mode)) {
        std::error_code ignored;
        const fs::path real = fs::canonical(path, ignored);
        if (underDev(real) || isUnderDev(info)) {
            if (error != nullptr) *error = fileUnderDev(path);
            return std::nullopt;
        }
        target.kind = TargetKind::file;
    } else if (S_ISDIR(info.st_mode)) {
        fail(error, ErrorKind::usage, format(_("%1$s is a directory; name a printer's device or a file"), {path}));
        return std::nullopt;
    } else {
        fail(error, ErrorKind::usage,
             format(_("%1$s is neither a printer's device, a FIFO nor a regular file"), {path}));
        return std::nullopt;
    }
    return withTypoNote(target);
}

std::optional<OutputTarget> queueTarget(std::string_view name, Error *error) {
    if (name.empty()) {
        fail(error, ErrorKind::usage, _("cups: needs the name of a queue (cups:NAME; vorl list-queues lists them)"));
        return std::nullopt;
    }
    OutputTarget target;
    target.kind = TargetKind::queue;
    target.path = std::string(name);
    return target;
}

// An open path's descriptor must be what the path was when it was checked.
bool sameKind(TargetKind kind, const struct stat &info) {
    switch (kind) {
        case TargetKind::device:
            return S_ISCHR(info.st_mode);
        case TargetKind::fifo:
            return S_ISFIFO(info.st_mode);
        default:
            return false;
    }
}

// open(2) that a stop request interrupts: -1 with errno, or -2 after a stop.
int openListening(const char *path, int flags, mode_t mode = 0) {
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
        const int fd = openListening(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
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
            fail(error, ErrorKind::printer, "cannot open " + path + " for writing: " + errnoText(cause));
            return -1;
        }
        if (!announced) {
            announced = true;
            outputNotice(
                format(_("waiting for a program to read %1$s (a FIFO nobody reads yet); Ctrl-C stops"), {path}));
        }
        if (Clock::now() - start >= std::chrono::seconds(kReaderWaitSeconds)) {
            fail(error, ErrorKind::printer,
                 format(_("nothing read %1$s for %2$s s; nothing was sent"),
                        {path, std::to_string(kReaderWaitSeconds)}));
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Opens a device or FIFO without creating anything and without blocking; a
// file is the file output's (file_output.h).
std::unique_ptr<PrinterOutput> openPath(const OutputTarget &target, Error *error) {
    if (target.kind == TargetKind::file) return openFileOutput(target.path, error);
    const std::string &path = target.path;
    if (!checkLinksOnTheWay(path, error)) return nullptr;
    int fd = -1;
    if (target.kind == TargetKind::fifo) {
        fd = openFifo(path, error);
        if (fd < 0) return nullptr;
    } else {
        fd = openListening(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd == -2) {
            fail(error, ErrorKind::cancelled, format(_("stopped while opening %1$s; nothing was sent"), {path}));
            return nullptr;
        }
        if (fd < 0) {
            const int cause = errno;
            if (cause == ENOENT) {
                if (error != nullptr) *error = missingPrinter(path);
                return nullptr;
            }
            std::string message = "cannot open " + path + " for writing: " + errnoText(cause);
            if (cause == EACCES) message += "; see the permissions of the device (group lp)";
            if (cause == ELOOP || cause == ENXIO || cause == EEXIST) {
                message += "; it changed since it was checked: nothing was sent";
            }
            fail(error, ErrorKind::printer, std::move(message));
            return nullptr;
        }
    }
    struct stat info {};
    const auto refuse = [&](std::string message) -> std::unique_ptr<PrinterOutput> {
        ::close(fd);
        fail(error, ErrorKind::printer, std::move(message));
        return nullptr;
    };
    if (::fstat(fd, &info) != 0) return refuse("cannot open " + path + ": " + errnoText(errno));
    if (!sameKind(target.kind, info)) {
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
    return openDescriptorOutput(path, OutputKind::printer, fd, true, std::move(lock));
}

// The descriptor a standard-output target writes: 1 for "-", N for /dev/fd/N.
int descriptorOf(const OutputTarget &target) { return namedDescriptor(target.path).value_or(STDOUT_FILENO); }

std::unique_ptr<PrinterOutput> openStandardOutput(const OutputTarget &target, Error *error) {
    const int fd = descriptorOf(target);
    if (fd == STDOUT_FILENO && stdoutClosed) {
        fail(error, ErrorKind::printer, _("standard output is closed: nothing was sent"));
        return nullptr;
    }
    return openNamedDescriptor(fd, error);
}

// One row per kind of output.
struct KindRow {
    TargetKind kind;
    OutputKind role;
    bool mayWait;
    const char *described;  // marked, translated where used: %1$s is the path or queue
};

constexpr KindRow kKinds[] = {
    {TargetKind::virtualPrinter, OutputKind::virtualPrinter, false, N_("the virtual printer")},
    {TargetKind::device, OutputKind::printer, true, N_("the printer at %1$s")},
    {TargetKind::fifo, OutputKind::printer, true, N_("the pipe %1$s")},
    {TargetKind::file, OutputKind::file, false, N_("the file %1$s")},
    {TargetKind::standardOutput, OutputKind::printer, true, N_("standard output")},
    {TargetKind::queue, OutputKind::printer, true, N_("the CUPS queue %1$s")},
    {TargetKind::discard, OutputKind::nowhere, false, N_("nowhere")},
};

const KindRow &rowOf(TargetKind kind) {
    for (const KindRow &row : kKinds) {
        if (row.kind == kind) return row;
    }
    return kKinds[0];
}

}  // namespace

std::string listingPathFor(const std::string &capture) {
    const size_t slash = capture.rfind('/');
    const size_t dot = capture.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    if (hasExtension && capture.substr(dot) == ".txt") return capture.substr(0, dot) + ".listing.txt";
    if (hasExtension) return capture.substr(0, dot) + ".txt";
    return capture + ".txt";
}

std::optional<OutputTarget> parseOutputValue(std::string_view value, Error *error) {
    if (value.starts_with(kQueuePrefix)) return queueTarget(value.substr(kQueuePrefix.size()), error);
    // "-", /dev/stdout, /dev/fd/N: the open descriptor, never a file of it.
    if (const std::optional<int> fd = namedDescriptor(value)) {
        if (!checkDescriptorOutput(*fd, error)) return std::nullopt;
        OutputTarget target;
        target.kind = TargetKind::standardOutput;
        target.path = *fd == STDOUT_FILENO ? std::string("-") : descriptorName(*fd);
        return target;
    }
    if (value.empty()) {
        fail(error, ErrorKind::usage, _("an empty output; name a device, a file, - or cups:NAME"));
        return std::nullopt;
    }
    return pathTarget(std::string(value), error);
}

std::optional<OutputTarget> parseOutput(const OutputRequest &request, Error *error) {
    if (request.queue && request.output) {
        fail(error, ErrorKind::usage,
             request.output->starts_with(kQueuePrefix) ? _("give the queue once: --queue or -o cups:NAME")
                                                       : _("--queue and -o name two printers; give one"));
        return std::nullopt;
    }
    if (request.queue) return queueTarget(*request.queue, error);
    if (request.output) return parseOutputValue(*request.output, error);
    OutputTarget target;
    target.kind = TargetKind::virtualPrinter;
    target.path = request.capture;
    target.listing = listingPathFor(request.capture);
    return target;
}

OutputKind plannedRole(const OutputTarget &target) {
    if (target.kind == TargetKind::standardOutput) return descriptorRole(descriptorOf(target));
    return rowOf(target.kind).role;
}

bool mayWait(const OutputTarget &target) { return rowOf(target.kind).mayWait; }

std::string describeTarget(const OutputTarget &target) {
    return format(_(rowOf(target.kind).described), {target.path});
}

std::string announceTarget(const OutputTarget &target) {
    std::string line;
    switch (target.kind) {
        case TargetKind::virtualPrinter:
            line = format(_("output: virtual printer \u2014 nothing reaches a printer (use -o /dev/usb/lp0 or "
                            "--queue NAME); capture %1$s"),
                          {target.path});
            break;
        case TargetKind::file:
            line = format(_("output: the file %1$s \u2014 nothing reaches a printer until it is sent"), {target.path});
            break;
        case TargetKind::standardOutput:
            line = plannedRole(target) == OutputKind::file
                       ? format(_("output: the file %1$s \u2014 nothing reaches a printer until it is sent"),
                                {descriptorName(descriptorOf(target))})
                       : format(_("output: %1$s \u2014 the printer behind it receives the jobs"),
                                {descriptorName(descriptorOf(target))});
            break;
        case TargetKind::queue:
            line =
                format(_("output: %1$s \u2014 the printer behind it receives the jobs"), {"CUPS queue " + target.path});
            break;
        case TargetKind::discard:
            line = format(_("output: %1$s \u2014 nothing reaches a printer"), {describeTarget(target)});
            break;
        case TargetKind::device:
        case TargetKind::fifo:
            line = format(_("output: %1$s \u2014 the printer behind it receives the jobs"), {target.path});
            break;
    }
    if (!target.origin.empty()) line += format(_(" (%1$s)"), {target.origin});
    return line;
}

std::string targetName(const OutputTarget &target) {
    return target.kind == TargetKind::queue ? std::string(kQueuePrefix) + target.path : target.path;
}

bool checkTargetNotResource(const OutputTarget &target, const Resources &resources, Error *error) {
    switch (target.kind) {
        case TargetKind::virtualPrinter:
            return checkOutputNotResource("the capture", target.path, resources, error) &&
                   checkOutputNotResource("the listing", target.listing, resources, error);
        case TargetKind::standardOutput:
            return checkOutputNotResource("the output", descriptorOf(target), resources, error);
        case TargetKind::device:
        case TargetKind::fifo:
        case TargetKind::file:
            return checkOutputNotResource("the output", target.path, resources, error);
        case TargetKind::queue:
        case TargetKind::discard:
            return true;
    }
    return true;
}

bool checkTargetNotOwnFile(const OutputTarget &target, std::span<const OwnFile> files, Error *error) {
    switch (target.kind) {
        case TargetKind::virtualPrinter:
            return checkNotOwnFile("the capture", target.path, files, error) &&
                   checkNotOwnFile("the listing", target.listing, files, error);
        case TargetKind::standardOutput:
            return checkNotOwnFile("the output", descriptorOf(target), files, error);
        case TargetKind::device:
        case TargetKind::fifo:
        case TargetKind::file:
            return checkNotOwnFile("the output", target.path, files, error);
        case TargetKind::queue:
        case TargetKind::discard:
            return true;
    }
    return true;
}

std::unique_ptr<PrinterOutput> openTarget(const OutputTarget &target, const OpenSettings &settings, Error *error) {
    switch (target.kind) {
        case TargetKind::virtualPrinter:
            return openVirtualPrinter(target.path, target.listing, error);
        case TargetKind::device:
        case TargetKind::fifo:
        case TargetKind::file:
            return openPath(target, error);
        case TargetKind::standardOutput:
            return openStandardOutput(target, error);
        case TargetKind::queue:
            if (queueOpener == nullptr) {
                fail(error, ErrorKind::usage, _("this vorl was built without CUPS (VORL_WITH_CUPS=OFF): no --queue"));
                return nullptr;
            }
            return queueOpener(target.path, settings, error);
        case TargetKind::discard:
            return openNullOutput();
    }
    return nullptr;
}

void registerQueueOpener(QueueOpener opener) { queueOpener = opener; }

void guardStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
        if (fd == STDOUT_FILENO) stdoutClosed = true;
    }
}

bool standardOutputWasClosed() { return stdoutClosed; }

}  // namespace vorl::host
