// The printer's status on the start page: the state, the reasons and the
// supplies as bars in their own colours (an SVG rectangle filled with the
// supply's #rrggbb: the page's security policy allows no inline style), and
// the notice for the reasons a person should act on before a wizard sends
// anything. Every text the printer or the scheduler gave is escaped.
#pragma once

#include <string>

#include "hostlib/status/printer_status.h"

namespace vorl::serve {

// The status block (the reasons statusNotice names are left to it); a
// status of source none (the printer could not be
// reached) is one quiet line of its notes.
std::string statusSection(const host::PrinterStatus &status);

// The notice for a stopped queue, one that takes no jobs, and the reasons
// worth acting on (out of paper, a door or cover open, out of ink or toner,
// a paper jam, off-line) at warning or error, and each supply at 0 %; ""
// when there is none.
std::string statusNotice(const host::PrinterStatus &status);

}  // namespace vorl::serve
