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

// A device path that names no printer now: what to check.
Error missingPrinter(const std::string &path) {
    return {ErrorKind::printer,
            format(_("no printer at %1$s, and nothing is ever created under /dev: check that the printer is plugged "
                     "in and switched on, what `ls /dev/usb` shows, and that the kernel's usblp driver is loaded "
                     "(`lsmod | grep usblp`); for a printer set up in CUPS, use --queue NAME"),
                   {path})};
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
    OutputTarget target;
    target.path = path;
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) {
        if (errno != ENOENT) {
            // Let the open say why (a directory on the way that cannot be read).
            target.kind = TargetKind::file;
            return withTypoNote(target);
        }
        if (underDev(whereItWouldBe(path))) {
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
        if (!unreadable && underDev(whereItWouldBe(to.string()))) {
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
        if (underDev(real)) {
            fail(error, ErrorKind::printer,
                 format(_("%1$s is a regular file, not a printer: a file under /dev is what a program left when "
                          "the printer was not there; remove it (rm %1$s) and plug the printer in"),
                        {path}));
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
        case TargetKind::file:
            return S_ISREG(info.st_mode);
        default:
            return false;
    }
}

// Whether an output is locked: every file, FIFO and device but the memory
// devices (/dev/null, /dev/full, major 1), which any number of programs
// write at once and no printer sits behind.
bool wantsLock(const struct stat &info) { return !(S_ISCHR(info.st_mode) && ::major(info.st_rdev) == 1); }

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

// Opens a device, FIFO or existing file without creating anything and
// without blocking; a missing file is created with O_EXCL|O_NOFOLLOW.
std::unique_ptr<PrinterOutput> openPath(const OutputTarget &target, Error *error) {
    // A link to a file: the file itself is replaced, not the link.
    std::string path = target.path;
    if (struct stat link{};
        target.kind == TargetKind::file && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        std::error_code failed;
        const fs::path real = fs::canonical(path, failed);
        if (!failed) path = real.string();
    }
    const int flags = O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd = -1;
    bool created = false;
    if (target.kind == TargetKind::fifo) {
        fd = openFifo(path, error);
        if (fd < 0) return nullptr;
    } else {
        fd = openListening(path.c_str(), flags | (target.kind == TargetKind::file ? O_NOFOLLOW : 0));
        if (fd == -1 && errno == ENOENT && target.kind == TargetKind::file && !underDev(whereItWouldBe(path))) {
            fd = openListening(path.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
            created = fd >= 0;
        }
        if (fd == -2) {
            fail(error, ErrorKind::cancelled, format(_("stopped while opening %1$s; nothing was sent"), {path}));
            return nullptr;
        }
        if (fd < 0) {
            const int cause = errno;
            if (cause == ENOENT && target.kind == TargetKind::device) {
                if (error != nullptr) *error = missingPrinter(path);
                return nullptr;
            }
            std::string message = "cannot open " + path + " for writing: " + errnoText(cause);
            if (cause == EACCES && target.kind == TargetKind::device) {
                message += "; see the permissions of the device (group lp)";
            }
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
        if (created) ::unlink(path.c_str());
        fail(error, ErrorKind::printer, std::move(message));
        return nullptr;
    };
    if (::fstat(fd, &info) != 0) return refuse("cannot open " + path + ": " + errnoText(errno));
    if (!sameKind(target.kind, info)) {
        return refuse(format(_("%1$s changed between its check and its opening; nothing was sent"), {path}));
    }
    std::unique_ptr<OutputLock> lock;
    if (wantsLock(info)) {
        lock = lockOutput(fd, path, error);
        if (!lock) {
            ::close(fd);
            if (created) ::unlink(path.c_str());
            return nullptr;
        }
    }
    if (target.kind == TargetKind::file) {
        return openFileOutput(target.path, path, fd, created, std::move(lock), error);
    }
    return openDescriptorOutput(path, OutputKind::printer, fd, true, std::move(lock));
}

std::unique_ptr<PrinterOutput> openStandardOutput(Error *error) {
    if (stdoutClosed) {
        fail(error, ErrorKind::printer, _("standard output is closed: nothing was sent"));
        return nullptr;
    }
    if (::isatty(STDOUT_FILENO) == 1) {
        fail(error, ErrorKind::usage,
             _("-o - would write printer bytes to the terminal; redirect standard output (-o - > FILE, or "
               "| lp -o raw)"));
        return nullptr;
    }
    struct stat info {};
    if (::fstat(STDOUT_FILENO, &info) != 0) {
        const int cause = errno;
        fail(error, ErrorKind::printer, "standard output is closed: " + errnoText(cause));
        return nullptr;
    }
    std::unique_ptr<OutputLock> lock;
    if ((S_ISREG(info.st_mode) || S_ISCHR(info.st_mode)) && wantsLock(info)) {
        lock = lockOutput(STDOUT_FILENO, "stdout", error);
        if (!lock) return nullptr;
    }
    return openDescriptorOutput("stdout", S_ISREG(info.st_mode) ? OutputKind::file : OutputKind::printer, STDOUT_FILENO,
                                false, std::move(lock));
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

// /dev/null and /dev/zero: devices that take every byte and keep none, so
// nothing sent there reaches a printer.
bool discardsWrites(const OutputTarget &target) {
    struct stat info {};
    return target.kind == TargetKind::device && ::stat(target.path.c_str(), &info) == 0 && S_ISCHR(info.st_mode) &&
           ::major(info.st_rdev) == 1 && (::minor(info.st_rdev) == 3 || ::minor(info.st_rdev) == 5);
}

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
    if (value == "-") {
        OutputTarget target;
        target.kind = TargetKind::standardOutput;
        target.path = "-";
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
    if (target.kind == TargetKind::standardOutput) {
        struct stat info {};
        return ::fstat(STDOUT_FILENO, &info) == 0 && S_ISREG(info.st_mode) ? OutputKind::file : OutputKind::printer;
    }
    return rowOf(target.kind).role;
}

bool mayWait(const OutputTarget &target) { return rowOf(target.kind).mayWait; }

std::string describeTarget(const OutputTarget &target) {
    if (discardsWrites(target)) return format(_("%1$s, which discards what it receives"), {target.path});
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
            line =
                plannedRole(target) == OutputKind::file
                    ? format(_("output: the file %1$s \u2014 nothing reaches a printer until it is sent"),
                             {std::string("stdout")})
                    : format(_("output: %1$s \u2014 the printer behind it receives the jobs"), {std::string("stdout")});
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
            line = discardsWrites(target)
                       ? format(_("output: %1$s \u2014 it discards what it receives: nothing reaches a printer"),
                                {target.path})
                       : format(_("output: %1$s \u2014 the printer behind it receives the jobs"), {target.path});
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
            return checkOutputNotResource("the output", STDOUT_FILENO, resources, error);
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

std::unique_ptr<PrinterOutput> openTarget(const OutputTarget &target, const OpenSettings &settings, Error *error) {
    switch (target.kind) {
        case TargetKind::virtualPrinter:
            return openVirtualPrinter(target.path, target.listing, error);
        case TargetKind::device:
        case TargetKind::fifo:
        case TargetKind::file:
            return openPath(target, error);
        case TargetKind::standardOutput:
            return openStandardOutput(error);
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
