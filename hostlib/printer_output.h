// Where the printer bytes go: a file or device node, stdout, the built-in
// virtual printer (a capture file and its decoded listing), or nowhere (for
// rehearsing a script). The plug-in's write callback carries no user data,
// so one output at a time is installed behind a process-wide callback.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "error.h"
#include "progress.h"
#include "vorl.h"

namespace vorl::host {

class PrinterOutput {
public:
    virtual ~PrinterOutput() = default;

    // Accepts some of the bytes: how many (at least 1), or -1 on failure,
    // after which failure() says why.
    virtual int32_t write(const uint8_t *bytes, int32_t length) = 0;

    // Flushes and closes; false (with failure()) when that fails. For the
    // virtual printer it also writes the decoded listing.
    virtual bool finish() { return true; }

    // What the program prints once the run is over (the virtual printer's
    // summary); empty for the others.
    virtual std::string report() const { return {}; }

    // Called after each perform call (by finishProgress): whatever the call
    // sent is one printer job, which an output that delivers jobs one by
    // one (a CUPS queue) closes here. A failure shows in failure() and in
    // the writes that follow.
    virtual void performed() {}

    const std::string &name() const { return name_; }
    uint64_t delivered() const { return delivered_; }
    uint64_t writes() const { return writes_; }
    int errorCode() const { return error_; }

    // "writing to /dev/usb/lp0 failed: No such device (errno 19); 4096 bytes
    // reached the printer" — empty while nothing failed.
    virtual std::string failure() const;

protected:
    explicit PrinterOutput(std::string name) : name_(std::move(name)) {}
    void accepted(int32_t count);
    void failed(int error, std::string action);

    std::string name_;
    uint64_t delivered_ = 0;
    uint64_t writes_ = 0;
    int error_ = 0;
    std::string action_;
};

// A file (created or truncated) or a device node such as /dev/usb/lp0
// (opened for writing only). Null with *error (kind printer) when it cannot
// be opened.
std::unique_ptr<PrinterOutput> openPathOutput(const std::string &path, Error *error);

// The program's standard output.
std::unique_ptr<PrinterOutput> openStdoutOutput();

// The virtual printer: every byte into capturePath, and at finish() the
// decoded listing into listingPath.
std::unique_ptr<PrinterOutput> openVirtualPrinter(const std::string &capturePath, const std::string &listingPath,
                                                  Error *error);

// Accepts and drops everything.
std::unique_ptr<PrinterOutput> openNullOutput();

// The callback to hand to vorlPerformCommand: it writes into output and
// counts what the output took into progress (when not null). Only one
// output is current.
VorlWriteCallback installOutput(PrinterOutput *output, Progress *progress);

// Ends the progress line of the current send and tells the current output
// that a perform call is over (after each perform call).
void finishProgress();

}  // namespace vorl::host
