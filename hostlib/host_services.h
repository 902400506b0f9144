// The services the program lends the plug-in: memory from the C allocator,
// the clock, and resource files read by handle.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "error.h"
#include "vorl.h"

namespace vorl::host {

// All seven services; the table may be dropped after vorlInitialize.
HostServices hostServices();

// Resource handles currently open (0 after every plug-in call).
int openResourceHandles();

// Closes whatever is still open; how many that was.
int closeAllResources();

// While on, resRead serves as many bytes as the file has left without reading
// them (zeros): a rehearsal against a printer that drops everything then
// counts a sheet's bytes without reading the sheet.
void setResourceReadsSkipped(bool skipped);

// SOURCE_DATE_EPOCH when set: nullopt when unset, and nullopt with *error
// (kind usage) when it is set but not a count of seconds.
std::optional<std::time_t> sourceDateEpoch(Error *error);

// What getLocalTime hands the plug-in: SOURCE_DATE_EPOCH read as UTC when it
// is set (captures then do not depend on the time zone), else the local time.
LocalTime currentTime();

}  // namespace vorl::host
