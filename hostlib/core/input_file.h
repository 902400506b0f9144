// Files a host reads: resources lent to the plug-in, which must be regular
// files and are opened without ever waiting on a FIFO, and inputs read once
// from start to end (answers, a stream to decode, a catalogue to check),
// which are read within a stated limit. A file that cannot be read is
// reported with the reason the system gave.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hostlib/core/error.h"

namespace vorl::host {

// "a directory", "a pipe", "a character device", "a block device",
// "a socket", "a regular file".
const char *fileTypeName(mode_t mode);

// "16 KiB", "1 MiB", "100 bytes": a limit as a message names it.
std::string sizeText(uint64_t bytes);

// Opens a regular file for reading: stat first, so that no device or FIFO
// is ever opened (a FIFO without a writer would block), then open and fstat
// to be sure it is still the same regular file. The descriptor
// (close-on-exec) with *info filled, or -1 with *error (kind usage):
// "cannot read the file: No such file or directory", "... Is a directory",
// "a character device, not a regular file". error may be null.
int openRegularFile(const char *path, struct stat *info, Error *error);

// Whether path is, now, a regular file this process may read, with the
// messages of openRegularFile; nothing is opened (a check ahead of the
// open, which checks again).
bool checkRegularFile(const char *path, Error *error);

// Opens an input read once as a stream: a regular file, a pipe or a device;
// "-" is standard input (not duplicated: do not close it). A directory is
// refused. The descriptor, or -1 with *error (kind input).
int openInputStream(const std::string &path, Error *error);

// Reads fd to its end into *bytes, at most limit bytes: an input with more
// is refused (kind input, "larger than the limit of 1 MiB"), a regular file known to be
// larger before anything is read. Messages name no file: the caller puts
// the name in front.
bool readAllWithin(int fd, uint64_t limit, std::vector<uint8_t> *bytes, Error *error);

// The file at path ("-": standard input), read as readAllWithin reads.
bool readInputFile(const std::string &path, uint64_t limit, std::vector<uint8_t> *bytes, Error *error);

// Splits text into lines (LF or CR LF) and refuses a line longer than
// lineLimit (kind input, naming the line by number and the limit).
bool splitLines(const std::vector<uint8_t> &text, uint64_t lineLimit, std::vector<std::string> *lines, Error *error);

}  // namespace vorl::host
