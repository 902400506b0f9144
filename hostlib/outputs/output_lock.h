// An exclusive lock on a printer device or output file for the whole run,
// so that two runs (or a run and the CUPS filter or the web wizard) never
// interleave their jobs on one printer. Every host that opens a device or a
// file as its output takes it before the first byte (printer_output.h does;
// it leaves out the memory devices such as /dev/null).
#pragma once

#include <memory>
#include <string>

#include "hostlib/core/error.h"

namespace vorl::host {

class OutputLock {
public:
    explicit OutputLock(int fd) : fd_(fd) {}
    ~OutputLock();  // releases the lock; the descriptor stays open
    OutputLock(const OutputLock &) = delete;
    OutputLock &operator=(const OutputLock &) = delete;

private:
    int fd_;
};

// Locks fd (flock, exclusive, never waiting). Null with *error (kind
// printer) when another process holds it: "/dev/usb/lp0: the printer is in
// use by another vorl (pid 4242)", the pid when the system tells it.
std::unique_ptr<OutputLock> lockOutput(int fd, const std::string &name, Error *error);

}  // namespace vorl::host
