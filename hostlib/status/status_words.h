// A printer's status in the run's language: its state, each state reason
// (an IPP keyword; one this table does not know is shown as the keyword)
// and what a special level means.
#pragma once

#include <string>
#include <string_view>

#include "hostlib/status/printer_status.h"

namespace vorl::host {

// "idle", "printing", "stopped", "state unknown", translated.
std::string stateWords(PrinterState state);
// "out of paper (error)", "door open (warning)", "low on ink"; a keyword
// not in the table as visible text with its suffix ("x-vendor-thing-error").
std::string reasonWords(std::string_view keyword);
// "not available", "unknown", "some left"; empty for percent.
std::string meaningWords(LevelMeaning meaning);

}  // namespace vorl::host
