// An output that is a descriptor the program was given: standard output
// (-o -) and the names of an open descriptor (/dev/stdout, /dev/fd/N,
// /proc/self/fd/N, also reached through symbolic links). Opening such a
// name would make a new open file of whatever is behind the descriptor and
// replace it; instead the descriptor itself is written, as -o - writes
// descriptor 1: appending where it was opened to append, never truncated,
// never replaced. A descriptor that is a terminal is refused, as any output
// that is a terminal is (refuseTerminal).
#pragma once

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "hostlib/core/error.h"
#include "hostlib/outputs/printer_output.h"

namespace vorl::host {

// The descriptor path names: 1 for "-", /dev/stdout, /dev/fd/1 or
// /proc/self/fd/1, N for /dev/fd/N, /proc/self/fd/N, /proc/thread-self/fd/N
// and /proc/PID/fd/N of this process, 0 and 2 for /dev/stdin and
// /dev/stderr; the same through any symbolic links on the way (looked at
// with lstat and readlink, nothing opened). Nullopt for any other path.
std::optional<int> namedDescriptor(std::string_view path);

// What messages and the history call descriptor fd: "stdout" for 1,
// "/dev/fd/N" otherwise.
std::string descriptorName(int fd);

// False with *error (kind usage) when fd is a terminal: printer bytes would
// reach the screen (and escape sequences in them would command it). name is
// the output as the person named it.
bool refuseTerminal(int fd, const std::string &name, Error *error);

// False with *error (kind usage) for standard input and error: they carry
// the pages and messages.
bool checkDescriptorOutput(int fd, Error *error);

// Writes descriptor fd (not closed at the end), locked when it is a file or
// a device. Null with *error: kind usage when it is a terminal or standard
// input or error (they carry the pages and messages), kind printer when it
// is not open for writing.
std::unique_ptr<PrinterOutput> openNamedDescriptor(int fd, Error *error);

// Whether an open device or file is locked: every one but the memory
// devices (/dev/null, /dev/full, major 1), which any number of programs
// write at once and no printer sits behind.
bool wantsLock(const struct stat &info);

// Whether descriptor fd is a regular file: the file role, else a printer.
OutputRole descriptorRole(int fd);

}  // namespace vorl::host
