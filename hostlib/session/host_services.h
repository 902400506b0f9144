// The services the program lends the plug-in: memory from the C allocator,
// the clock, and resource files read by handle. A resource must be a regular
// file; it is served from a 64 KiB buffer per handle, and never beyond the
// size it had when it was opened. A read the buffer holds whole costs a
// bounds check and a copy.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "hostlib/core/error.h"
#include "vorl.h"

namespace vorl::host {

// All seven services; the table may be dropped after vorlInitialize.
HostServices hostServices();

// Resource handles currently open (0 after every plug-in call).
int openResourceHandles();

// Closes whatever is still open; how many that was.
int closeAllResources();

// A resource that changed while the plug-in had it open: it ended before the
// size it had when opened, or it had another size or modification time when
// closed. What the plug-in read is then not the file the host checked.
struct ResourceChange {
    std::string path;
    uint64_t sizeAtOpen = 0;
    uint64_t sizeAtClose = 0;
};

// The changes seen since the last call, oldest first; the list is emptied.
std::vector<ResourceChange> takeResourceChanges();

// How many read(2) calls the resource services have made so far.
uint64_t resourceReadCalls();

// While on, a file opened ends at its first read (resRead returns 0, as at
// the end of an empty file) and the bytes it had left at its size at open
// are added to skippedResourceBytes() instead of being read. The plug-in
// sends a sheet exactly as it reads it, so a rehearsal against a printer
// that drops everything measures each job as the bytes written plus the
// bytes skipped, without reading a sheet. Opening still checks the file, and
// closing still reports one that changed.
void setResourceReadsSkipped(bool skipped);

// The bytes skipped reads left unread so far (only ever grows).
uint64_t skippedResourceBytes();

// SOURCE_DATE_EPOCH when set: nullopt when unset, and nullopt with *error
// (kind usage) when it is set but not a count of seconds.
std::optional<std::time_t> sourceDateEpoch(Error *error);

// What getLocalTime hands the plug-in: SOURCE_DATE_EPOCH read as UTC when it
// is set (captures then do not depend on the time zone), else the local time.
LocalTime currentTime();

}  // namespace vorl::host
