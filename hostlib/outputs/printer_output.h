// Where the printer bytes go once the output model (output_target.h) has
// opened it: a device node or FIFO, a regular file, standard output, the
// built-in virtual printer (a capture file and its decoded listing), or
// nowhere (for rehearsing and measuring). A CUPS queue is one more kind, in
// queue_output.h.
//
// Every output but the discarding one holds the plug-in's bytes in a 64 KiB
// buffer and passes it on when it is full and at flush(), which the driver
// calls at the end of every perform call, so a person never waits for bytes
// held back. delivered() counts what was passed on: the bytes that reached
// the printer.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "hostlib/core/error.h"
#include "hostlib/outputs/output_lock.h"

namespace vorl::host {

// The role of an output: what the bytes reach, whatever its kind
// (output_kind.h); the stand-in sheet rule, the history and the messages
// depend on it.
// What an output was doing when it failed; failed() says it in a sentence
// of its own for each.
enum class OutputAction {
    writing,         // "writing to NAME failed"
    stoppedWriting,  // a stop at once while writing
    waiting,         // waiting for the output to take more
    stoppedWaiting,  // a stop at once while waiting for the printer to take the job
    closing,
    savingCapture,   // the virtual printer's capture
    writingListing,  // the virtual printer's listing
};

enum class OutputRole {
    printer,         // a device, a pipe or a queue: a real printer may be behind it
    file,            // a regular file, to be sent later
    virtualPrinter,  // the capture and listing; nothing reaches a printer
    nowhere,         // dropped (a rehearsal)
};

inline constexpr size_t kOutputBuffer = 64 * 1024;

class PrinterOutput {
public:
    virtual ~PrinterOutput() = default;
    PrinterOutput(const PrinterOutput &) = delete;
    PrinterOutput &operator=(const PrinterOutput &) = delete;

    // Takes the plug-in's bytes: length, or -1 on failure, after which
    // failed() says why. The default buffers them and sends full buffers.
    virtual int32_t write(const uint8_t *bytes, int32_t length);

    // The default write's common case, inline: true when the bytes went into
    // the buffer and left room in it (0 < length < room). False, taking
    // nothing, when write() is needed: the buffer would be full, the output
    // has failed, or it takes bytes its own way (an output that overrides
    // write() has no room).
    bool hold(const uint8_t *bytes, int32_t length) {
        if (length <= 0 || static_cast<size_t>(length) >= room_) return false;
        uint8_t *const at = buffer_.get() + held_;
        held_ += static_cast<size_t>(length);
        room_ -= static_cast<size_t>(length);
        std::memcpy(at, bytes, static_cast<size_t>(length));
        return true;
    }
    // Bytes taken and not passed on yet.
    size_t held() const { return held_; }

    // Sends what is buffered; false when that fails (failed() says why).
    virtual bool flush();

    // Flushes and closes: false with *error when that fails, or when the
    // output had failed before. A file is put in place here (see
    // file_output.h), the virtual printer completes its listing.
    virtual bool finish(Error *error);

    // What the program prints once the run is over (the virtual printer's
    // summary, a queue's jobs); empty for the others.
    virtual std::string report() const { return {}; }

    // Called after each perform call: whatever the call sent is one printer
    // job, which an output that delivers jobs one by one (a CUPS queue)
    // closes here. A failure shows in failed() and in the writes that follow.
    virtual void performed() {}

    OutputRole role() const { return role_; }
    const std::string &name() const { return name_; }
    uint64_t delivered() const { return delivered_; }  // bytes passed on
    uint64_t writes() const { return writes_; }        // calls that passed bytes on

    // True once a write, flush or close failed, with *why (kind printer):
    // "writing to /dev/usb/lp0 failed: No such device (errno 19); 4096
    // bytes reached the printer".
    bool failed(Error *why = nullptr) const;
    // True when the failure was a stop at once (the second stop request).
    bool stoppedAtOnce() const { return cause_ == ECANCELED; }

protected:
    PrinterOutput(std::string name, OutputRole role) : name_(std::move(name)), role_(role) {}
    // Passes bytes on: how many it took (at least 1; it calls accepted()),
    // or -1 after fail().
    virtual int32_t send(const uint8_t *bytes, size_t length);
    void accepted(int32_t count);
    // Records the first failure: errno and what was being done.
    void fail(int cause, OutputAction action);
    // Records the first failure in the output's own words.
    void fail(std::string message);
    void discardBuffer();  // drops what is held, unsent

    std::string name_;
    OutputRole role_;
    uint64_t delivered_ = 0;
    uint64_t writes_ = 0;

private:
    bool sendAll(const uint8_t *bytes, size_t length);
    void updateRoom();
    std::unique_ptr<uint8_t[]> buffer_;  // kOutputBuffer bytes, from the first write
    size_t held_ = 0;                    // of them in use
    size_t room_ = 0;                    // free in the buffer: 0 without one or after a failure
    int cause_ = 0;                      // errno of the first failure, EIO for the output's own
    OutputAction action_ = OutputAction::writing;
    std::string message_;  // the output's own words, when it gave them
    bool ownMessage_ = false;
};

// After this long without a byte taken the output says so, and waits on.
inline constexpr int kStallNoticeSeconds = 10;

// A descriptor open for writing (a device, a FIFO, standard output): written
// without ever blocking in write(2) (the descriptor is made non-blocking),
// so that a stalled printer is noticed and a stop request is heard. owned:
// closed by finish(). lock: held until finish().
std::unique_ptr<PrinterOutput> openDescriptorOutput(std::string name, OutputRole role, int fd, bool owned,
                                                    std::unique_ptr<OutputLock> lock);

// A regular file as the output: file_output.h.

// The virtual printer: every byte into capturePath, and the decoded listing,
// made as the bytes come, into listingPath. Both are written to new files in
// their directory and renamed into place by finish(), so no symlink is
// followed and nothing is left of a run that sent nothing; a path that names
// anything but a regular file is refused, as is a listing path equal to the
// capture path.
std::unique_ptr<PrinterOutput> openVirtualPrinter(const std::string &capturePath, const std::string &listingPath,
                                                  Error *error);

// Accepts and drops everything, counting it.
std::unique_ptr<PrinterOutput> openNullOutput();

}  // namespace vorl::host
