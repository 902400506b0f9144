/*
 * Buffers a job's bytes and carries them to a descriptor, to nowhere, or to a capture file with a
 * decoded listing. write() fills one buffer and passes it through sendAll() to the subclass's
 * send() when it is full; flush() and finish() send what remains. The first failure stays in
 * cause_, stops later writes and flushes, and becomes a message in failed(). The virtual printer
 * works on temporary files that its finish() renames into place, so without a successful finish()
 * the run leaves no new capture.
 */
#include "hostlib/outputs/printer_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>

#include "hostlib/text/decode.h"
#include "hostlib/text/i18n.h"
#include "hostlib/outputs/write_loop.h"
#include "hostlib/core/stop_request.h"

namespace vorl::host {

namespace {

std::string errnoText(int error) {
    return std::string(std::strerror(error)) + " (errno " + std::to_string(error) + ")";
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

// The sentence of each OutputAction: %1$s the output's name, %2$s the cause.
const char *actionPattern(OutputAction action) {
    switch (action) {
        case OutputAction::writing:
            return N_("writing to %1$s failed: %2$s");
        case OutputAction::stoppedWriting:
            return N_("stopped writing to %1$s failed: %2$s");
        case OutputAction::waiting:
            return N_("waiting for %1$s failed: %2$s");
        case OutputAction::stoppedWaiting:
            return N_("stopped waiting for %1$s failed: %2$s");
        case OutputAction::closing:
            return N_("closing %1$s failed: %2$s");
        case OutputAction::savingCapture:
            return N_("saving the capture of %1$s failed: %2$s");
        case OutputAction::writingListing:
            return N_("writing the listing of %1$s failed: %2$s");
    }
    return N_("writing to %1$s failed: %2$s");
}

}  // namespace

// Both a test and the way to fetch the error. Callers write "return !failed(error)" to fill *error
// and return false in one step; a null why just asks.
bool PrinterOutput::failed(Error *why) const {
    if (cause_ == 0) return false;
    if (why != nullptr) {
        if (ownMessage_) {
            *why = {ErrorKind::printer, message_};
        } else {
            // TRANSLATORS: both forms are the same in English; give each
            // form of your language.
            const char *reached = P_("%1$s bytes reached the printer", "%1$s bytes reached the printer", delivered_);
            *why = {ErrorKind::printer, format(translate(actionPattern(action_)), {name_, errnoText(cause_)}) + "; " +
                                            format(reached, {std::to_string(delivered_)})};
        }
    }
    return true;
}

// Called by the subclasses once bytes have been taken, not when they are merely buffered, so
// delivered_ can be quoted in an error. writes_ counts these calls, not the calls to write().
void PrinterOutput::accepted(int32_t count) {
    delivered_ += static_cast<uint64_t>(count);
    ++writes_;
}

void PrinterOutput::fail(int cause, OutputAction action) {
    // The first failure wins: later ones are often its consequences and would hide the cause.
    if (cause_ != 0) return;
    // Zero in cause_ means no failure, so a failure that comes without an errno is stored as EIO.
    cause_ = cause != 0 ? cause : EIO;
    action_ = action;
    room_ = 0;
}

void PrinterOutput::fail(std::string message) {
    if (cause_ != 0) return;
    // EIO serves as the marker that something failed; with ownMessage_ set, failed() reports
    // message_ alone, without the errno text or the delivered count.
    cause_ = EIO;
    ownMessage_ = true;
    message_ = std::move(message);
    room_ = 0;
}

// Recomputed whenever held_ changes for good. It is zero before the buffer exists and after a
// failure, and otherwise the bytes that still fit.
void PrinterOutput::updateRoom() { room_ = buffer_ && cause_ == 0 ? kOutputBuffer - held_ : 0; }

// The fallback for a class without its own send(): it fails with EINVAL instead of dropping data.
// NullOutput does without one because it overrides write().
int32_t PrinterOutput::send(const uint8_t *, size_t) {
    fail(EINVAL, OutputAction::writing);
    return -1;
}

bool PrinterOutput::sendAll(const uint8_t *bytes, size_t length) {
    while (length > 0) {
        // send() may take less than it was offered, so the loop continues from where it stopped.
        // The cap keeps the count within the int32_t that send() returns.
        const int32_t sent = send(bytes, std::min<size_t>(length, INT32_MAX));
        if (sent <= 0) return false;
        bytes += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}

// Success means that the bytes were taken over, not that they were delivered; a failure to send
// the held ones shows in a later write, flush() or finish(). length must not be negative, as it is
// converted to size_t.
int32_t PrinterOutput::write(const uint8_t *bytes, int32_t length) {
    if (cause_ != 0) return -1;
    // Allocated at the first write and left uninitialised, which is fine because no byte at or
    // beyond held_ is read.
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<uint8_t[]>(kOutputBuffer);
    size_t left = static_cast<size_t>(length);
    while (left > 0) {
        // A write of a whole buffer or more skips the copy.
        if (held_ == 0 && left >= kOutputBuffer) {
            // Requires an empty buffer, or these bytes would overtake the held ones. If the buffer
            // were 4096 bytes, a write of 10000 would send 8192 directly and leave 1808 to be
            // copied.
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
        // A full buffer is sent at once, so the next turn has room again and the loop always
        // advances.
        if (held_ == kOutputBuffer && !flush()) return -1;
    }
    updateRoom();
    return length;
}

void PrinterOutput::discardBuffer() {
    held_ = 0;
    updateRoom();
}

bool PrinterOutput::flush() {
    if (cause_ != 0) return false;
    const bool sent = held_ == 0 || sendAll(buffer_.get(), held_);
    // Emptied even when sending failed: part of it may have gone out, and sending it again would
    // print that part twice.
    held_ = 0;
    updateRoom();
    return sent;
}

bool PrinterOutput::finish(Error *error) {
    // An immediate stop drops what is still held; at the other levels the remainder is sent as
    // usual.
    if (stopRequested() == StopLevel::now) discardBuffer();
    if (!flush()) return !failed(error);
    return true;
}

namespace {

// Writes to a descriptor through NonBlockingOutput, which gets the actual write(2) from
// writeSome() and reports trouble through writeFailed(). owned_ decides whether the descriptor is
// closed here or left to whoever opened it.
class FdOutput : public NonBlockingOutput {
public:
    FdOutput(std::string name, OutputRole role, int fd, bool owned, std::unique_ptr<OutputLock> lock)
        : NonBlockingOutput(std::move(name), role, fd), owned_(owned), lock_(std::move(lock)) {}
    ~FdOutput() override { close(); }

    bool finish(Error *error) override {
        const bool flushed = PrinterOutput::finish(error);
        // Released before close(), because unlocking needs the descriptor still open.
        lock_.reset();
        // A failed close matters, since the system may report a late write error there. After a
        // failed flush it is left out, as *error already holds the earlier cause.
        if (!close() && flushed) {
            fail(errno, OutputAction::closing);
            return !failed(error);
        }
        return flushed;
    }

protected:
    // False when close(2) failed (EINTR is no failure: the descriptor is gone).
    bool close() {
        if (!owned_ || fd_ < 0) return true;
        const int fd = fd_;
        // Cleared before closing, so that the destructor after finish() does not close the number
        // again, which may by then belong to another file.
        fd_ = -1;
        return ::close(fd) == 0 || errno == EINTR;
    }

    ssize_t writeSome(const uint8_t *bytes, size_t length) override { return ::write(fd_, bytes, length); }

    // Translates the write loop's kind of failure into the action that picks the sentence in
    // actionPattern().
    void writeFailed(WriteFailure failure, int cause) override {
        switch (failure) {
            case WriteFailure::stopped:
                fail(cause, OutputAction::stoppedWriting);
                return;
            case WriteFailure::write:
                fail(cause, OutputAction::writing);
                return;
            case WriteFailure::wait:
                fail(cause, OutputAction::waiting);
                return;
        }
    }

private:
    bool owned_;
    std::unique_ptr<OutputLock> lock_;
};

// Discards the data but still counts it, so delivered_ and writes_ are right for a run without a
// printer. It has no buffer, which leaves flush() and finish() nothing to do.
class NullOutput : public PrinterOutput {
public:
    NullOutput() : PrinterOutput("nowhere", OutputRole::nowhere) {}
    int32_t write(const uint8_t *, int32_t length) override {
        accepted(length);
        return length;
    }
    bool flush() override { return true; }
    bool finish(Error *) override { return true; }
};

// A new file beside path, for commit() to rename into place.
struct PendingFile {
    int fd = -1;
    std::string temporary;
    std::string path;

    bool create(const std::string &target, Error *error) {
        path = target;
        // The temporary sits in the target's directory because rename() cannot cross file systems.
        // mkostemp() writes the final name over the X's in pattern.
        std::string pattern = target + ".XXXXXX";
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) {
            const int cause = errno;
            return host::fail(error, ErrorKind::printer,
                              format(_("cannot create %1$s: %2$s"), {target, errnoText(cause)}));
        }
        // As a file created by open() would be: 0666 less the umask.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
        // Set after success alone, so discard() has no name to unlink when creation failed.
        temporary = pattern;
        return true;
    }
    // Renamed to destination (path by default); false with errno set.
    bool commit(const std::string &destination = {}) {
        // Closed before the rename, so that an error reported by close() keeps an incomplete file
        // from replacing the old one.
        const bool closed = fd < 0 || ::close(fd) == 0 || errno == EINTR;
        fd = -1;
        if (!closed || ::rename(temporary.c_str(), (destination.empty() ? path : destination).c_str()) != 0) {
            // unlink() may change errno, and the caller reads it for the message.
            const int cause = errno;
            ::unlink(temporary.c_str());
            temporary.clear();
            errno = cause;
            return false;
        }
        // The file now has its final name; forgetting the temporary one leaves the destructor
        // nothing to remove.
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
        // A write of 0 bytes counts as failure too, or the loop could spin without progress.
        if (written <= 0) return false;
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

// Stands in for a printer: send() writes the raw bytes to the capture and feeds them to the
// decoder, whose callback collects listing lines. The callback holds this, so the object has to
// stay at one address; openVirtualPrinter() creates it on the heap.
class VirtualPrinter : public PrinterOutput {
public:
    VirtualPrinter(std::string capturePath, std::string listingPath)
        : PrinterOutput("the virtual printer (" + capturePath + ")", OutputRole::virtualPrinter),
          capturePath_(std::move(capturePath)),
          listingPath_(std::move(listingPath)),
          decoder_([this](const decode::Entry &entry) { addLine(decode::formatEntry(entry)); }) {}

    // If the listing cannot be created, the capture's temporary file goes away with the object.
    bool open(Error *error) { return capture_.create(capturePath_, error) && listing_.create(listingPath_, error); }

    bool finish(Error *error) override {
        // A repeated call must not commit again; it just reports the stored outcome.
        if (finished_) return !failed(error);
        finished_ = true;
        // Stopped at once: what the plug-in wrote after the last flush never
        // reached the printer, so it is not in the capture either.
        if (!PrinterOutput::finish(error)) return false;
        // Checked after the flush above, since short jobs sit entirely in the buffer until then
        // and would look empty.
        if (delivered_ == 0) {
            // A run that sent nothing leaves no capture (and keeps the last one).
            capture_.discard();
            listing_.discard();
            summary_ = std::string(_("virtual printer: nothing was sent; no capture written")) + "\n";
            return true;
        }
        const decode::Listing listing = decoder_.finish();
        addLine(decode::formatEnd(listing));
        if (!flushLines()) return failListing(errno, error);
        // The capture is renamed before the listing, so a listing that fails at this point leaves
        // the new capture in place.
        if (!capture_.commit()) {
            fail(errno, OutputAction::savingCapture);
            return !failed(error);
        }
        if (!listing_.commit()) return failListing(errno, error);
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
    int32_t send(const uint8_t *bytes, size_t length) override {
        // Written before it is decoded, so the listing does not describe bytes that the capture
        // lacks.
        if (!writeFully(capture_.fd, reinterpret_cast<const char *>(bytes), length)) {
            fail(errno, OutputAction::writing);
            return -1;
        }
        decoder_.feed(std::span(bytes, length));
        // Lines are gathered until they reach a buffer's size, which saves a system call per
        // entry; finish() writes the rest.
        if (lines_.size() >= kOutputBuffer && !flushLines()) {
            // There is no Error to fill here. The cause is recorded, and a later failed() hands it
            // out.
            failListing(errno, nullptr);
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
    // Records the failure first, so failed() is true and the result is false, ready for finish()
    // to return.
    bool failListing(int cause, Error *error) {
        fail(cause, OutputAction::writingListing);
        return !failed(error);
    }

    std::string capturePath_;
    std::string listingPath_;
    PendingFile capture_;
    PendingFile listing_;
    decode::StreamDecoder decoder_;
    std::string lines_;  // listing lines not written yet
    std::string summary_;
    bool finished_ = false;
};

}  // namespace

std::unique_ptr<PrinterOutput> openDescriptorOutput(std::string name, OutputRole role, int fd, bool owned,
                                                    std::unique_ptr<OutputLock> lock) {
    return std::make_unique<FdOutput>(std::move(name), role, fd, owned, std::move(lock));
}

std::unique_ptr<PrinterOutput> openVirtualPrinter(const std::string &capturePath, const std::string &listingPath,
                                                  Error *error) {
    for (const std::string *path : {&capturePath, &listingPath}) {
        struct stat info {};
        // lstat() looks at the name itself. A missing path is fine, and so is a link, which the
        // rename in commit() replaces without touching what it points to. A device or directory is
        // refused.
        if (::lstat(path->c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
            host::fail(error, ErrorKind::usage,
                       format(_("%1$s is not a regular file; the virtual printer writes only files"), {*path}));
            return nullptr;
        }
    }
    // Both files would be renamed to one name, and the listing would overwrite the capture.
    if (capturePath == listingPath) {
        host::fail(error, ErrorKind::usage, format(_("the capture and its listing would both be %1$s"), {capturePath}));
        return nullptr;
    }
    auto printer = std::make_unique<VirtualPrinter>(capturePath, listingPath);
    if (!printer->open(error)) return nullptr;
    return printer;
}

std::unique_ptr<PrinterOutput> openNullOutput() { return std::make_unique<NullOutput>(); }

}  // namespace vorl::host
