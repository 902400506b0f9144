// The one write loop of the outputs that write a descriptor without ever
// blocking in the write (a device, a FIFO, standard output, a printer on
// the network): each send() writes what the output takes now, waits for it
// to take more in steps of a second so that a stop at once is heard, says
// after kStallNoticeSeconds without a byte taken that the printer takes
// nothing and, once it takes bytes again, that it does. An output brings
// its write call and its words for a failure.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "hostlib/outputs/printer_output.h"

namespace vorl::host {

// Where the loop ended without writing.
enum class WriteFailure {
    stopped,  // a stop at once was asked for (the cause is ECANCELED)
    write,    // the write failed: its errno, or EIO when it kept writing nothing
    wait,     // the wait for the output to take more failed: poll's errno
};

class NonBlockingOutput : public PrinterOutput {
protected:
    using Clock = std::chrono::steady_clock;

    // fd is made non-blocking when it is not.
    NonBlockingOutput(std::string name, OutputRole role, int fd);

    // The loop: some of the bytes written (at least 1), or -1 after
    // writeFailed().
    int32_t send(const uint8_t *bytes, size_t length) final;

    // One write of up to length bytes that does not block, answering as
    // write(2) does.
    virtual ssize_t writeSome(const uint8_t *bytes, size_t length) = 0;
    // Records why the loop ends (fail()), in the output's words.
    virtual void writeFailed(WriteFailure failure, int cause) = 0;
    // After each wait that did not end the loop, length bytes still to write.
    virtual void waited(size_t length) { (void)length; }

    // The stall notice once since has been kStallNoticeSeconds ago: true
    // when said.
    bool stallNotice(Clock::time_point since) const;
    // "NAME takes data again", after a stall notice.
    void takesDataAgain() const;

    int fd_;
};

}  // namespace vorl::host
