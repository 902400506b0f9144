// A regular file as the printer's output, and the rules that keep it from
// being turned against the person who names it:
// - The path is opened as named: the kernel follows its links with its own
//   protections. A symbolic link on the way that another user owns in a
//   directory others may write (sticky or world-writable, such as /tmp) is
//   never followed: the output is refused with what to do.
// - The bytes go into a new file beside the one named and replace it at the
//   end (rename) only when bytes were sent; the new file takes the old one's
//   mode and, where the process may, its owner and group. A file reached
//   through a symbolic link, or one with more than one name (hard links),
//   is written in place instead, at the end, from that new file: its other
//   names see the job, its mode and owner stay, the link stays a link.
// - A run whose output failed (a write, an fsync, a close, the rename, the
//   copy in place) or that was stopped at once is a failed run: the file
//   named keeps what it held, the bytes sent are kept as FILE.partial (or
//   under their temporary name when that cannot be made), the failure says
//   where, and delivered() counts the bytes that file holds.
// - Nothing is created in /dev however it is reached: the directory the
//   file is in is compared by its device with /dev and the file systems
//   mounted under it (a bind mount, /proc/self/root/dev, a linked directory).
// - A descriptor named as a path (/dev/stdout, /dev/fd/N) is no file: see
//   descriptor_output.h.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <span>
#include <string>

#include "hostlib/core/error.h"
#include "hostlib/outputs/printer_output.h"

namespace vorl::host {

// Before any page, opening nothing: false with *error (kind usage) when a
// symbolic link on the way to path is another user's in a directory others
// may write. Used for every kind of path (a device's link as well).
bool checkLinksOnTheWay(const std::string &path, Error *error);

// Whether a directory or file with this fstat is in /dev or on a file system
// mounted there (devtmpfs, /dev/shm, /dev/pts, ...), by any name.
bool isUnderDev(const struct stat &info);

// The refusal of a path under /dev that names no device: kind printer, with
// what to check (the printer is plugged in and on, ls /dev/usb, the usblp
// driver, --queue for a CUPS queue).
Error missingPrinter(const std::string &path);

// The refusal of a regular file found under /dev (kind printer), with how
// to remove it.
Error fileUnderDev(const std::string &path);

// Opens path as a file output (see above) and locks it. Null with *error:
// kind usage for a link refused, kind printer when it cannot be opened, is
// not a regular file (it changed since it was checked), is under /dev or is
// locked by another run.
std::unique_ptr<PrinterOutput> openFileOutput(const std::string &path, Error *error);

// A file of the program's own (the history, the config, the plug-in): an
// output must never be one.
struct OwnFile {
    std::string role;  // "the maintenance history", as messages name it
    std::string path;
};

// False with *error (kind usage) when the output at path is one of files:
// the same device and inode, or, for a path that does not exist yet, the
// same place. role names the output ("the output", "the capture").
bool checkNotOwnFile(const std::string &role, const std::string &path, std::span<const OwnFile> files, Error *error);
// The same for an output already open, such as standard output.
bool checkNotOwnFile(const std::string &role, int fd, std::span<const OwnFile> files, Error *error);

}  // namespace vorl::host
