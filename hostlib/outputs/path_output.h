// What the kinds of output share inside the output model (not for hosts):
// opening a path or standard output with the output model's rules
// (output_target.h), and what a path under /dev means.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "hostlib/core/error.h"
#include "hostlib/outputs/output_target.h"
#include "hostlib/outputs/printer_output.h"

namespace vorl::host {

// The kinds a path names, as openPath opens them.
enum class PathKind { device, fifo, file };

// The deepest existing directory on the way to path, links resolved, with
// the rest appended: where a file of that name would really be created.
std::filesystem::path whereItWouldBe(const std::string &path);
bool underDev(const std::filesystem::path &where);

// A device path that names no printer now: what to check (kind printer).
Error missingPrinter(const std::string &path);

// Whether the descriptor's object is what a path of that kind must be.
bool sameKind(PathKind kind, const struct stat &info);

// Opens a device, FIFO or existing file without creating anything and
// without blocking; a missing file is created with O_EXCL|O_NOFOLLOW. Locked.
std::unique_ptr<PrinterOutput> openPath(const OutputTarget &target, PathKind kind, Error *error);

// Standard output, refused when it is a terminal or was closed. Locked.
std::unique_ptr<PrinterOutput> openStandardOutput(Error *error);

// A CUPS queue through what registerQueueOpener registered; refused
// without it.
std::unique_ptr<PrinterOutput> openQueue(const std::string &queue, const OpenSettings &settings, Error *error);

}  // namespace vorl::host
