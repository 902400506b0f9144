// Files a host reads: resources lent to the plug-in, which must be regular
// files and are opened without ever waiting on a FIFO, and inputs read once
// from start to end (answers, a stream to decode, a catalogue to check, a
// command file), which are read within a stated limit. A file that cannot be
// read is reported with the reason the system gave. No open and no read here
// is deaf to a stop request (stop_request.h): an input that makes the
// program wait (a pipe nobody writes, a FIFO without a writer, a terminal)
// is waited for in steps that look at the stop level, and a stop ends the
// wait with kind cancelled.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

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

// The regular file at path read whole within limit, opened as
// openRegularFile opens it (never waiting: a FIFO or a device is refused,
// "a pipe, not a regular file"); *info (may be null) is the opened file's.
// Kind usage for a file that is not there or not regular, as
// openRegularFile; kind input for one too large or failing to read.
bool readRegularFile(const std::string &path, uint64_t limit, std::vector<uint8_t> *bytes, struct stat *info,
                     Error *error);

// Whether path is, now, a regular file this process may read, with the
// messages of openRegularFile; nothing is opened (a check ahead of the
// open, which checks again).
bool checkRegularFile(const char *path, Error *error);

// Opens an input read once as a stream: a regular file, a pipe or a device;
// "-" is standard input (not duplicated: do not close it). The open never
// waits (O_NONBLOCK: a FIFO without a writer opens at once; readInput then
// waits for its writer), and what is checked is the object opened (fstat):
// a directory is refused. The descriptor, or -1 with *error (kind input).
int openInputStream(const std::string &path, Error *error);

// How a wait for input ended.
enum class InputWait {
    ready,        // fd has something to read: data, its end or an error
    interrupted,  // another signal came (a window resized): look, then wait again
    stopped,      // a stop was requested, also one that came before the wait
};

// Waits until fd has something to read, polling in steps of a tenth of a
// second that look at stopRequested(), so that a request that comes just
// before the wait is seen within a step, never lost.
InputWait waitForInput(int fd);

// Reads at most size bytes of fd once it has something (waitForInput): the
// count, 0 at its end, or -1 with *error: kind cancelled ("stopped while
// waiting for input") on a stop request, kind input with the system's
// reason otherwise (errno left as the read set it). fd may be blocking (standard input is never made
// non-blocking: that would change it for every process sharing it) or
// non-blocking (openInputStream's).
ssize_t readInput(int fd, void *buffer, size_t size, Error *error);

// Reads fd to its end into *bytes, at most limit bytes, as readInput reads:
// an input with more is refused (kind input, "larger than the limit of
// 1 MiB"), a regular file known to be larger before anything is read; a
// stop request ends it (kind cancelled, *bytes emptied). Messages name no
// file: the caller puts the name in front.
bool readAllWithin(int fd, uint64_t limit, std::vector<uint8_t> *bytes, Error *error);

// The file at path ("-": standard input), read as readAllWithin reads.
bool readInputFile(const std::string &path, uint64_t limit, std::vector<uint8_t> *bytes, Error *error);

// Splits text into lines (LF or CR LF) and refuses a line longer than
// lineLimit (kind input, naming the line by number and the limit).
bool splitLines(const std::vector<uint8_t> &text, uint64_t lineLimit, std::vector<std::string> *lines, Error *error);

}  // namespace vorl::host
