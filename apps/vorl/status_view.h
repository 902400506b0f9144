// A printer's status as `vorl status` and `vorl devices` show it: the state
// and each reason in the run's language, one line per supply (a bar in the
// supply's own colour where the terminal has colour, else "Black 81%"), and
// as JSON. Every text the printer or the scheduler gave is shown as visible
// text and quoted by json.h.
#pragma once

#include <string>

#include "apps/vorl/terminal.h"
#include "hostlib/status/printer_status.h"

namespace vorl::app {

// The colours the bars of descriptor fd are drawn in: none unless it is a
// terminal in UTF-8, NO_COLOR is unset or empty and TERM names a terminal
// with colours.
ColourDepth barColours(int fd);

// The status as lines for a terminal: "Printer: " and the printer described
// (describeTarget), the state, the
// reasons, the message, the supplies and the notes.
std::string statusText(const std::string &printer, const host::PrinterStatus &status, ColourDepth colours);

// "idle; Black 81%, Cyan 40%": the state and levels on one line.
std::string statusSummary(const host::PrinterStatus &status);

// The status as one JSON object: printer, source, state, accepting,
// reasons, message, supplies (name, color, level, meaning, type,
// low_level, high_level), notes, read_at.
std::string statusJson(const std::string &printer, const host::PrinterStatus &status);

}  // namespace vorl::app
