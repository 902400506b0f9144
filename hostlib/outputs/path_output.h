// What the kinds of output share inside the output model (not for hosts):
// opening a device, a FIFO or standard output with the output model's rules
// (output_target.h; a file opens through file_output.h), and what a path
// under /dev means.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "hostlib/core/error.h"
#include "hostlib/outputs/file_output.h"
#include "hostlib/outputs/output_target.h"
#include "hostlib/outputs/printer_output.h"

namespace vorl::host {

// The kinds of path openPath opens (a file is openFileOutput's).
enum class PathKind { device, fifo };

// The deepest existing directory on the way to path, links resolved, with
// the rest appended: where a file of that name would really be created.
std::filesystem::path whereItWouldBe(const std::string &path);
bool underDev(const std::filesystem::path &where);
// Where a file of that name would be created is /dev, or on a file system
// mounted there, by its path or by the device of the deepest directory on
// the way that exists (a bind mount of /dev, /proc/self/root/dev, a link).
bool wouldBeUnderDev(const std::string &path);

// Whether the descriptor's object is what a path of that kind must be.
bool sameKind(PathKind kind, const struct stat &info);

// Opens a device or FIFO without creating anything and without blocking,
// after the links on the way are checked (checkLinksOnTheWay); refused when
// it is a terminal (refuseTerminal). Locked but for the memory devices.
std::unique_ptr<PrinterOutput> openPath(const OutputTarget &target, PathKind kind, Error *error);

// The descriptor a standard-output target writes: 1 for "-", N for the
// path of descriptor N (/dev/fd/N, descriptorName).
int descriptorOf(const OutputTarget &target);

// That descriptor (openNamedDescriptor), refused when it is a terminal or,
// for descriptor 1, was closed. Locked.
std::unique_ptr<PrinterOutput> openStandardOutput(const OutputTarget &target, Error *error);

// A CUPS queue through what registerQueueOpener registered; refused
// without it.
std::unique_ptr<PrinterOutput> openQueue(const std::string &queue, const OpenSettings &settings, Error *error);

}  // namespace vorl::host
