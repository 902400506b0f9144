/*
 * Carries the plug-in's bytes from a callback without context to an output: a path, standard
 * output, a capture with its listing, or nowhere. writeCallback finds the output in one
 * process-wide record, the base write() gathers bytes in a buffer, and sendAll() hands them to the
 * concrete class's send(), which reports through accepted() or failed(). Once a failure is
 * recorded, the base write() and flush() refuse. installOutput() has to come before the first
 * callback, endOfJob() after each job, and finish() at the end, where a virtual printer's files
 * first appear under their names.
 */
#include "hostlib/printer_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

#include "hostlib/decode.h"
#include "hostlib/i18n.h"
#include "hostlib/progress.h"
#include "hostlib/stop_request.h"

namespace vorl::host {

namespace {

std::string errnoText(int error) {
    return std::string(std::strerror(error)) + " (errno " + std::to_string(error) + ")";
}

// Decimal megabytes with one digit after the point: 2340000 bytes give "2.3".
std::string megabytes(uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1e6);
    return text;
}

NoticeSink &noticeSink() {
    static NoticeSink sink;
    return sink;
}

// decode::formatSummary in the language of the run (the listing file keeps
// the English one).
std::string decodedSummary(const decode::Listing &listing) {
    const auto count = [](const char *translated, size_t n) { return format(translated, {std::to_string(n)}); };
    std::string out = count(P_("%1$s byte", "%1$s bytes", listing.size), listing.size) + ", " +
                      count(P_("%1$s command", "%1$s commands", listing.commands), listing.commands) + ", " +
                      count(P_("%1$s remote block", "%1$s remote blocks", listing.remoteBlocks), listing.remoteBlocks);
    if (const std::string remote = decode::remoteCommandRuns(listing); !remote.empty()) out += " (" + remote + ")";
    const size_t problems = listing.problems.size();
    out += ", " + (problems == 0 ? std::string(_("no problems"))
                                 : count(P_("%1$s problem", "%1$s problems", problems), problems));
    return out;
}

}  // namespace

void setOutputNotices(NoticeSink sink) { noticeSink() = std::move(sink); }

void outputNotice(std::string_view line) {
    if (noticeSink()) {
        noticeSink()(line);
        return;
    }
    std::string text = "vorl: ";
    text.append(line);
    text += '\n';
    // Best effort: a failing stderr must not disturb the send.
    if (::write(STDERR_FILENO, text.data(), text.size()) < 0) return;
}

// Empty while error_ is 0. Otherwise a line such as "writing to /dev/usb/lp0 failed: Input/output
// error (errno 5); 4096 bytes reached the printer"; the count leaves out bytes still in the
// buffer.
std::string PrinterOutput::failure() const {
    if (error_ == 0) return {};
    return action_ + " " + name_ + " failed: " + errnoText(error_) + "; " + std::to_string(delivered_) +
           " bytes reached the printer";
}

void PrinterOutput::accepted(int32_t count) {
    delivered_ += static_cast<uint64_t>(count);
    ++writes_;
}

// error must not be 0, which stands for no failure: write() would go on and failure() would report
// nothing.
void PrinterOutput::failed(int error, std::string action) {
    error_ = error;
    action_ = std::move(action);
}

int32_t PrinterOutput::send(const uint8_t *, size_t) {
    failed(EINVAL, "writing to");
    return -1;
}

// send() may take less than it is offered: of 10 bytes, 6 taken leave 4 for the next round. Each
// offer is capped at INT32_MAX because send() answers in an int32_t. A 0 counts as failure, or the
// loop might never end.
bool PrinterOutput::sendAll(const uint8_t *bytes, size_t length) {
    while (length > 0) {
        const int32_t sent = send(bytes, std::min<size_t>(length, INT32_MAX));
        if (sent <= 0) return false;
        bytes += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}

// Success means the bytes were taken, not that they reached the printer; some may wait for
// flush(). With a buffer of 4 bytes holding 1, 10 new bytes first fill it with 3 and flush, then 4
// go out directly and 3 are held. length must not be negative, since the cast would make it huge;
// writeCallback refuses such calls.
int32_t PrinterOutput::write(const uint8_t *bytes, int32_t length) {
    if (error_ != 0) return -1;
    if (!buffer_) buffer_ = std::make_unique<uint8_t[]>(kOutputBuffer);
    size_t left = static_cast<size_t>(length);
    while (left > 0) {
        // A write of a whole buffer or more skips the copy.
        if (held_ == 0 && left >= kOutputBuffer) {
            const size_t whole = left - left % kOutputBuffer;
            if (!sendAll(bytes, whole)) return -1;
            bytes += whole;
            left -= whole;
            continue;
        }
        const size_t room = std::min(left, kOutputBuffer - held_);
        std::memcpy(buffer_.get() + held_, bytes, room);
        held_ += room;
        bytes += room;
        left -= room;
        if (held_ == kOutputBuffer && !flush()) return -1;
    }
    return length;
}

void PrinterOutput::discardBuffer() { held_ = 0; }

// The buffer is emptied even when sending fails: part of it may already be out, and must not be
// sent twice.
bool PrinterOutput::flush() {
    if (error_ != 0) return false;
    const bool sent = held_ == 0 || sendAll(buffer_.get(), held_);
    held_ = 0;
    return sent;
}

namespace {

// A printer that keeps answering "0 bytes written" although poll says it is
// ready is not going to take the job.
constexpr int kMaxZeroWrites = 1000;

using Clock = std::chrono::steady_clock;

// Closes the descriptor only when owned is set. The lock, if there is one, is released while the
// descriptor it was taken on is still open.
class FdOutput : public PrinterOutput {
public:
    FdOutput(std::string name, OutputKind kind, int fd, bool owned, std::unique_ptr<OutputLock> lock)
        : PrinterOutput(std::move(name), kind), fd_(fd), owned_(owned), lock_(std::move(lock)) {}
    ~FdOutput() override {
        lock_.reset();
        if (owned_ && fd_ >= 0) ::close(fd_);
    }

    bool finish() override {
        const bool flushed = flush();
        lock_.reset();
        if (owned_ && fd_ >= 0) {
            // fd_ is cleared first so that the destructor cannot close the number again, which
            // might by then belong to another file.
            const int fd = fd_;
            fd_ = -1;
            // close() can be the first to report a late write error, so its failure fails the job.
            // After a failed flush the earlier error is kept instead.
            if (::close(fd) != 0 && errno != EINTR && flushed) {
                failed(errno, "closing");
                return false;
            }
        }
        return flushed;
    }

protected:
    // Returns after the first write that takes at least one byte; sendAll() comes back for the
    // rest. The stall clock and the notice flag are local, so each call measures its own wait and
    // gives at most one stall notice.
    int32_t send(const uint8_t *bytes, size_t length) override {
        int zeroWrites = 0;
        Clock::time_point waitingSince = Clock::now();
        bool noticed = false;
        for (;;) {
            if (stopRequested() == StopLevel::now) {
                failed(ECANCELED, "stopped writing to");
                return -1;
            }
            const ssize_t written = ::write(fd_, bytes, length);
            if (written > 0) {
                accepted(static_cast<int32_t>(written));
                if (noticed) outputNotice(format(_("%1$s takes data again"), {name_}));
                return static_cast<int32_t>(written);
            }
            // The signal may have brought a stop request, so the loop goes back to the check at
            // its top.
            if (written < 0 && errno == EINTR) continue;
            const bool wouldBlock = written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
            if (written < 0 && !wouldBlock) {
                failed(errno, "writing to");
                return -1;
            }
            // The 1001st zero write of one call ends it. EIO is supplied here because a write of 0
            // bytes sets no errno.
            if (written == 0 && ++zeroWrites > kMaxZeroWrites) {
                failed(EIO, "writing to");
                return -1;
            }
            // A non-blocking device or pipe: sleep until it takes more.
            if (!waitWritable()) return -1;
            const auto waited = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - waitingSince);
            if (!noticed && waited.count() >= kStallNoticeSeconds) {
                noticed = true;
                finishProgress();
                const std::string seconds = std::to_string(waited.count());
                outputNotice(kind_ == OutputKind::virtualPrinter
                                 ? format(_("the output has taken no data for %1$s s; still waiting"), {seconds})
                                 : format(_("the printer has taken no data for %1$s s; still waiting"), {seconds}));
            }
        }
    }

private:
    // Until the output may take more, a stop at once is asked for, or a
    // second has passed (so that a long wait is noticed).
    bool waitWritable() {
        pollfd watch{fd_, POLLOUT, 0};
        // A timeout (0) and EINTR both count as success: the caller then looks at the stall clock,
        // checks for a stop and tries the write again.
        const int ready = ::poll(&watch, 1, 1000);
        if (ready < 0 && errno != EINTR) {
            failed(errno, "waiting for");
            return false;
        }
        // POLLERR/POLLHUP: the next write reports the real error.
        return true;
    }

    int fd_;
    bool owned_;
    std::unique_ptr<OutputLock> lock_;
};

class NullOutput : public PrinterOutput {
public:
    NullOutput() : PrinterOutput("nowhere", OutputKind::nowhere) {}
    // Counts the bytes as delivered at once, past the buffer, so nothing is ever held and the base
    // send() is not reached.
    int32_t write(const uint8_t *, int32_t length) override {
        accepted(length);
        return length;
    }
    bool flush() override { return true; }
};

// A new file beside path, for finish() to rename into place.
struct PendingFile {
    int fd = -1;
    std::string temporary;
    std::string path;

    // The temporary file lies beside the target (out.prn.a1B2c3 for out.prn) because rename()
    // cannot cross file systems. mkostemp() creates it with mode 0600, hence the change of mode.
    // The umask can be read only by setting it, so it is 0 for a moment and then put back.
    bool create(const std::string &target, Error *error) {
        path = target;
        std::string pattern = target + ".XXXXXX";
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) {
            const int cause = errno;
            return fail(error, ErrorKind::printer, "cannot create " + target + ": " + errnoText(cause));
        }
        // As a file created by open() would be: 0666 less the umask.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
        temporary = pattern;
        return true;
    }
    // The file is closed before the rename, so that a write error reported by close() keeps the
    // old target in place. Clearing fd and temporary leaves the destructor's discard() nothing to
    // do.
    bool commit() {
        const bool closed = ::close(fd) == 0 || errno == EINTR;
        fd = -1;
        if (!closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
            ::unlink(temporary.c_str());
            temporary.clear();
            return false;
        }
        temporary.clear();
        return true;
    }
    void discard() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        if (!temporary.empty()) ::unlink(temporary.c_str());
        temporary.clear();
    }
    ~PendingFile() { discard(); }
};

bool writeFully(int fd, const char *bytes, size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, bytes, length);
        if (written < 0 && errno == EINTR) continue;
        // A result of 0 leaves errno as it was, which is why the callers put EIO in place of a
        // zero errno.
        if (written <= 0) return false;
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

class VirtualPrinter : public PrinterOutput {
public:
    // The base is built before the members, so the name is composed before capturePath is moved
    // away. The decoder's callback holds this, so the object must stay at one address.
    VirtualPrinter(std::string capturePath, std::string listingPath)
        : PrinterOutput("the virtual printer (" + capturePath + ")", OutputKind::virtualPrinter),
          capturePath_(std::move(capturePath)),
          listingPath_(std::move(listingPath)),
          decoder_([this](const decode::Entry &entry) { addLine(decode::formatEntry(entry)); }) {}

    bool open(Error *error) { return capture_.create(capturePath_, error) && listing_.create(listingPath_, error); }

    // Files of an earlier run stay untouched until commit() renames over them, and a failure
    // leaves uncommitted temporaries to the destructor of PendingFile, which removes them. After a
    // stop at once, the bytes already delivered are still saved.
    bool finish() override {
        // Stopped at once: what the plug-in wrote after the last flush never
        // reached the printer, so it is not in the capture either.
        if (stopRequested() == StopLevel::now) {
            discardBuffer();
        } else if (!flush()) {
            return false;
        }
        if (delivered_ == 0) {
            // A run that sent nothing leaves no capture (and keeps the last one).
            capture_.discard();
            listing_.discard();
            summary_ = std::string(_("virtual printer: nothing was sent; no capture written")) + "\n";
            return true;
        }
        // The decoder's totals are needed for the end line, which must be written before commit()
        // closes the listing. The capture is renamed first, so if the listing fails after that,
        // the new capture stays.
        const decode::Listing listing = decoder_.finish();
        addLine(decode::formatEnd(listing));
        if (!flushLines()) return failListing(errno);
        if (!capture_.commit()) {
            failed(errno != 0 ? errno : EIO, "saving the capture of");
            return false;
        }
        if (!listing_.commit()) return failListing(errno);
        summary_ = format(_("virtual printer: %1$s, captured in %2$s, listing in %3$s"),
                          {format(P_("%1$s byte in %2$s", "%1$s bytes in %2$s", delivered_),
                                  {std::to_string(delivered_),
                                   format(P_("%1$s write", "%1$s writes", writes_), {std::to_string(writes_)})}),
                           capturePath_, listingPath_}) +
                   "\n" + format(_("decoded: %1$s"), {decodedSummary(listing)}) + "\n";
        return true;
    }

    std::string report() const override { return summary_; }

protected:
    // Takes all of length or fails, never a part. The capture is written before the bytes are
    // decoded, and they count as accepted only once any listing text due is written too. Listing
    // lines collect up to about kOutputBuffer to save system calls.
    int32_t send(const uint8_t *bytes, size_t length) override {
        if (!writeFully(capture_.fd, reinterpret_cast<const char *>(bytes), length)) {
            failed(errno != 0 ? errno : EIO, "writing to");
            return -1;
        }
        decoder_.feed(std::span(bytes, length));
        if (lines_.size() >= kOutputBuffer && !flushLines()) {
            failListing(errno);
            return -1;
        }
        const auto sent = static_cast<int32_t>(length);
        accepted(sent);
        return sent;
    }

private:
    void addLine(const std::string &line) { lines_ += line; }
    bool flushLines() {
        const bool written = writeFully(listing_.fd, lines_.data(), lines_.size());
        lines_.clear();
        return written;
    }
    bool failListing(int error) {
        failed(error != 0 ? error : EIO, "writing the listing of");
        return false;
    }

    std::string capturePath_;
    std::string listingPath_;
    PendingFile capture_;
    PendingFile listing_;
    decode::StreamDecoder decoder_;
    std::string lines_;  // listing lines not written yet
    std::string summary_;
};

// Whether an output is locked: every file, FIFO and device but the memory
// devices (/dev/null, /dev/full, major 1), which any number of programs
// write at once and no printer sits behind.
bool wantsLock(const struct stat &info) { return !(S_ISCHR(info.st_mode) && ::major(info.st_rdev) == 1); }

// The kind of output an open descriptor is, for the rules and messages.
OutputKind kindOf(const struct stat &info) { return S_ISREG(info.st_mode) ? OutputKind::file : OutputKind::printer; }

// Opens a FIFO for writing without hanging in open(): while nobody reads it,
// says what is awaited and tries again, until a reader comes, a stop is
// asked for or kReaderWaitSeconds pass.
int openFifo(const std::string &path, Error *error) {
    // The result is a descriptor, -1 with open()'s errno for the caller to word, or -2 when *error
    // is already filled. A non-blocking open of a FIFO for writing fails with ENXIO while nobody
    // reads it; only that error is waited out.
    const Clock::time_point start = Clock::now();
    bool announced = false;
    for (;;) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0 || errno != ENXIO) return fd;
        if (!announced) {
            announced = true;
            outputNotice(
                format(_("waiting for a program to read %1$s (a FIFO nobody reads yet); Ctrl-C stops"), {path}));
        }
        // Either stop level ends the wait, since no job has begun that could be finished.
        if (stopRequested() != StopLevel::none) {
            fail(error, ErrorKind::cancelled,
                 format(_("stopped while waiting for a reader of %1$s; nothing was sent"), {path}));
            errno = ECANCELED;
            return -2;
        }
        if (Clock::now() - start >= std::chrono::seconds(kReaderWaitSeconds)) {
            fail(error, ErrorKind::printer,
                 "nothing read " + path + " for " + std::to_string(kReaderWaitSeconds) + " s; nothing was sent");
            errno = ETIMEDOUT;
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

// The order matters: open without truncating, examine the descriptor, lock, and only then empty
// the file, or a second program could wipe a job still being written. Until FdOutput takes the
// descriptor over, each failure after the open closes it here.
std::unique_ptr<PrinterOutput> openPathOutput(const std::string &path, Error *error) {
    struct stat info {};
    const bool exists = ::stat(path.c_str(), &info) == 0;
    const bool isFifo = exists && S_ISFIFO(info.st_mode);
    const bool isDevice = exists && (S_ISCHR(info.st_mode) || isFifo);
    int fd = -1;
    if (isFifo) {
        fd = openFifo(path, error);
        if (fd == -2) return nullptr;
    } else {
        // A device node is written as it is; a plain path becomes a file,
        // emptied only once it is locked.
        const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | (isDevice ? O_NONBLOCK : O_CREAT);
        do {
            fd = ::open(path.c_str(), flags, 0644);
        } while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) {
        const int cause = errno;
        std::string message = "cannot open " + path + " for writing: " + errnoText(cause);
        if (cause == EACCES && isDevice) message += "; see the permissions of the device (group lp)";
        fail(error, ErrorKind::printer, std::move(message));
        return nullptr;
    }
    // Non-blocking, so that a stalled printer is noticed and a stop is heard.
    if (isDevice) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Read again from the descriptor, because a file just created had no stat result and the path
    // may have changed since. The lock, the truncation and the kind below depend on it.
    if (::fstat(fd, &info) != 0) {
        const int cause = errno;
        ::close(fd);
        fail(error, ErrorKind::printer, "cannot open " + path + ": " + errnoText(cause));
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
    if (S_ISREG(info.st_mode) && ::ftruncate(fd, 0) != 0) {
        const int cause = errno;
        ::close(fd);
        fail(error, ErrorKind::printer, "cannot empty " + path + ": " + errnoText(cause));
        return nullptr;
    }
    return std::make_unique<FdOutput>(path, kindOf(info), fd, true, std::move(lock));
}

std::unique_ptr<PrinterOutput> openStdoutOutput(Error *error) {
    if (::isatty(STDOUT_FILENO) == 1) {
        fail(error, ErrorKind::usage,
             "-o - would write printer bytes to the terminal; redirect standard output (-o - > FILE or | lp)");
        return nullptr;
    }
    struct stat info {};
    if (::fstat(STDOUT_FILENO, &info) != 0) {
        const int cause = errno;
        fail(error, ErrorKind::printer, "standard output is closed: " + errnoText(cause));
        return nullptr;
    }
    std::unique_ptr<OutputLock> lock;
    // A pipe, as in -o - | lp, is not locked.
    if ((S_ISREG(info.st_mode) || S_ISCHR(info.st_mode)) && wantsLock(info)) {
        lock = lockOutput(STDOUT_FILENO, "stdout", error);
        if (!lock) return nullptr;
    }
    // The false leaves standard output open: finish() flushes and releases the lock but does not
    // close a descriptor this code did not open.
    return std::make_unique<FdOutput>("stdout", kindOf(info), STDOUT_FILENO, false, std::move(lock));
}

std::unique_ptr<PrinterOutput> openVirtualPrinter(const std::string &capturePath, const std::string &listingPath,
                                                  Error *error) {
    // lstat() does not follow links. A missing path, a regular file and a symbolic link pass; the
    // later rename() replaces the link itself, not its target. A device or FIFO is refused because
    // the rename would put a plain file in its place.
    for (const std::string *path : {&capturePath, &listingPath}) {
        struct stat info {};
        if (::lstat(path->c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
            fail(error, ErrorKind::usage, *path + " is not a regular file; the virtual printer writes only files");
            return nullptr;
        }
    }
    // With one path for both, the listing, renamed second, would replace the capture.
    if (capturePath == listingPath) {
        fail(error, ErrorKind::usage, "the capture and its listing would both be " + capturePath);
        return nullptr;
    }
    auto printer = std::make_unique<VirtualPrinter>(capturePath, listingPath);
    if (!printer->open(error)) return nullptr;
    return printer;
}

std::unique_ptr<PrinterOutput> openNullOutput() { return std::make_unique<NullOutput>(); }

namespace {

// The callback has no context argument, so what it works on lives in this one record. It owns
// neither pointer: both must stay valid until installOutput() replaces them.
struct Installed {
    PrinterOutput *output = nullptr;
    Progress *progress = nullptr;
    std::vector<uint64_t> expected;  // job sizes a rehearsal measured
    size_t job = 0;                  // perform calls ended so far
    uint64_t taken = 0;              // bytes of the current job taken from the plug-in
    uint64_t deliveredBefore = 0;    // output->delivered() when the job began
};
Installed installed;

// With 1300000 bytes taken of an expected 5200000, the notice says 1.3 of 5.2 MB. A job beyond the
// measured sizes gets the form without a total. A stop at once gets no notice here, since no job
// is left to finish.
void announceStop() {
    StopLevel level = StopLevel::none;
    if (!takeStopNotice(&level) || level != StopLevel::afterJob) return;
    finishProgress();  // the job goes on: only its line ends
    const std::string taken = megabytes(installed.taken);
    outputNotice(
        installed.job < installed.expected.size()
            ? format(_("finishing the job being sent (%1$s of %2$s MB); press Ctrl-C again to stop at once"),
                     {taken, megabytes(installed.expected[installed.job])})
            : format(_("finishing the job being sent (%1$s MB); press Ctrl-C again to stop at once"), {taken}));
}

// After the first stop request bytes still pass, so that the printer gets a whole job. The level
// is read again after the notice because a second request may have come meanwhile. taken and the
// progress count what write() accepted, which may still be in the buffer.
int32_t writeCallback(const uint8_t *bytes, int32_t length) {
    if (installed.output == nullptr || bytes == nullptr || length <= 0) return -1;
    if (stopRequested() != StopLevel::none) {
        announceStop();
        // A second request: not one byte more.
        if (stopRequested() == StopLevel::now) return -1;
    }
    const int32_t written = installed.output->write(bytes, length);
    if (written > 0) {
        installed.taken += static_cast<uint64_t>(written);
        if (installed.progress != nullptr) installed.progress->add(static_cast<uint64_t>(written));
    }
    return written;
}

}  // namespace

// The baseline is what the output has delivered so far, so the first job starts at 0 even on an
// output used before. A null output makes the callback answer -1. The expected sizes are left
// alone.
VorlWriteCallback installOutput(PrinterOutput *output, Progress *progress) {
    installed.output = output;
    installed.progress = progress;
    installed.job = 0;
    installed.taken = 0;
    installed.deliveredBefore = output != nullptr ? output->delivered() : 0;
    return writeCallback;
}

// One size for each job, in the order of the perform calls; an empty vector makes the stop notice
// leave out the total.
void expectJobSizes(std::vector<uint64_t> sizes) { installed.expected = std::move(sizes); }

// The flush comes before performed(), so that the job's last bytes belong to it, and before the
// new baseline, so that they are not counted for the next job. After a stop at once nothing is
// flushed and the result is true; false means only that the flush failed.
bool endOfJob() {
    bool flushed = true;
    if (installed.output != nullptr && stopRequested() != StopLevel::now) flushed = installed.output->flush();
    if (installed.progress != nullptr) installed.progress->finish();
    // What the call sent is one printer job: an output that delivers jobs one
    // by one (a CUPS queue) closes it now.
    if (installed.output != nullptr) installed.output->performed();
    ++installed.job;
    installed.taken = 0;
    if (installed.output != nullptr) installed.deliveredBefore = installed.output->delivered();
    return flushed;
}

void finishProgress() {
    if (installed.progress != nullptr) installed.progress->finish();
}

// Bytes still in the buffer are not included: a baseline of 3000 and 8000 delivered now give 5000.
// Read it before endOfJob(), which moves the baseline and so brings the result back to 0.
uint64_t deliveredThisJob() {
    return installed.output != nullptr ? installed.output->delivered() - installed.deliveredBefore : 0;
}

}  // namespace vorl::host
