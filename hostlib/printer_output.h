// Where the printer bytes go: a file or device node, stdout, the built-in
// virtual printer (a capture file and its decoded listing), or nowhere (for
// rehearsing a script). The plug-in's write callback carries no user data,
// so one output at a time is installed behind a process-wide callback.
//
// Every output but the discarding one holds the plug-in's bytes in a 64 KiB
// buffer and passes it on when it is full and at flush(), which the driver
// calls at the end of every perform call, so a person never waits for bytes
// held back. delivered() counts what was passed on: the bytes that reached
// the printer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hostlib/error.h"
#include "hostlib/output_lock.h"
#include "hostlib/progress.h"
#include "vorl.h"

namespace vorl::host {

// What the bytes reach; the stand-in sheet rule and the messages depend on it.
enum class OutputKind {
    printer,         // a device, a pipe or a queue: a real printer may be behind it
    file,            // a regular file, to be sent later
    virtualPrinter,  // the capture and listing; nothing reaches a printer
    nowhere,         // dropped (a rehearsal)
};

inline constexpr size_t kOutputBuffer = 64 * 1024;

class PrinterOutput {
public:
    virtual ~PrinterOutput() = default;

    // Takes the plug-in's bytes: length, or -1 on failure, after which
    // failure() says why. The default buffers them and sends full buffers.
    virtual int32_t write(const uint8_t *bytes, int32_t length);

    // Sends what is buffered; false (with failure()) when that fails.
    virtual bool flush();

    // Flushes and closes; false (with failure()) when that fails. For the
    // virtual printer it also completes the decoded listing.
    virtual bool finish() { return flush(); }

    // What the program prints once the run is over (the virtual printer's
    // summary); empty for the others.
    virtual std::string report() const { return {}; }

    // Called after each perform call (by endOfJob): whatever the call
    // sent is one printer job, which an output that delivers jobs one by
    // one (a CUPS queue) closes here. A failure shows in failure() and in
    // the writes that follow.
    virtual void performed() {}

    OutputKind kind() const { return kind_; }
    const std::string &name() const { return name_; }
    uint64_t delivered() const { return delivered_; }  // bytes passed on
    uint64_t writes() const { return writes_; }        // calls that passed bytes on
    int errorCode() const { return error_; }

    // "writing to /dev/usb/lp0 failed: No such device (errno 19); 4096 bytes
    // reached the printer" — empty while nothing failed.
    virtual std::string failure() const;

protected:
    PrinterOutput(std::string name, OutputKind kind) : name_(std::move(name)), kind_(kind) {}
    explicit PrinterOutput(std::string name) : PrinterOutput(std::move(name), OutputKind::printer) {}
    // Passes bytes on: how many it took (at least 1; it calls accepted()),
    // or -1 after failed().
    virtual int32_t send(const uint8_t *bytes, size_t length);
    void accepted(int32_t count);
    void failed(int error, std::string action);
    void discardBuffer();  // drops what is held, unsent

    std::string name_;
    OutputKind kind_;
    uint64_t delivered_ = 0;
    uint64_t writes_ = 0;
    int error_ = 0;
    std::string action_;

private:
    bool sendAll(const uint8_t *bytes, size_t length);
    std::unique_ptr<uint8_t[]> buffer_;  // kOutputBuffer bytes, from the first write
    size_t held_ = 0;                    // of them in use
};

// Where the toolkit's notices go while a run waits or stops ("the printer
// has taken no data for 10 s; still waiting"): one line, no newline. The
// default writes "vorl: LINE" to stderr.
using NoticeSink = std::function<void(std::string_view line)>;
void setOutputNotices(NoticeSink sink);
void outputNotice(std::string_view line);

// A file (created, or emptied once it is locked) or a device node such as
// /dev/usb/lp0 or a FIFO (opened for writing only, never waiting inside
// open: a FIFO that nobody reads is announced and waited for, up to
// kReaderWait). The output is locked (output_lock.h) before anything is
// written. Null with *error (kind printer; cancelled when a stop was asked
// while waiting) when it cannot be opened or locked.
std::unique_ptr<PrinterOutput> openPathOutput(const std::string &path, Error *error);
inline constexpr int kReaderWaitSeconds = 60;

// The program's standard output, locked when it is a file or a device.
// Null with *error when stdout is a terminal (printer bytes would reach the
// screen) or is locked by another run.
std::unique_ptr<PrinterOutput> openStdoutOutput(Error *error);

// The virtual printer: every byte into capturePath, and the decoded listing,
// made as the bytes come, into listingPath. Both are written to new files in
// their directory and renamed into place by finish(), so no symlink is
// followed and nothing is left of a run that sent nothing; a path that names
// anything but a regular file is refused, as is a listing path equal to the
// capture path.
std::unique_ptr<PrinterOutput> openVirtualPrinter(const std::string &capturePath, const std::string &listingPath,
                                                  Error *error);

// Accepts and drops everything.
std::unique_ptr<PrinterOutput> openNullOutput();

// After this long without a byte taken the output says so, and waits on.
inline constexpr int kStallNoticeSeconds = 10;

// The callback to hand to vorlPerformCommand: it writes into output and
// counts what the output took into progress (when not null). Only one
// output is current. It also announces a first stop request during a job
// (the job is finished) and fails the write at once on a second.
VorlWriteCallback installOutput(PrinterOutput *output, Progress *progress);

// The size each job (perform call) of the coming run will have, in order,
// when a rehearsal measured them; the stop notice then says "1.2 of 2.1 MB".
void expectJobSizes(std::vector<uint64_t> sizes);

// Called by the driver after each perform call: flushes the current output,
// ends the progress line of its send and tells the output that the job is
// over (performed()). False when the flush failed.
bool endOfJob();

// Bytes of the job under way that reached the printer (read before
// endOfJob()).
uint64_t deliveredThisJob();

// Ends the progress line of the current send (before a notice is printed).
void finishProgress();

}  // namespace vorl::host
