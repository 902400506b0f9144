// The start page's printer choice: the output the next wizard uses, the one
// given when the server started (always first), then each printer found on
// the network. Only a printer with a raw port can be used: one announced
// without is listed as found, with no button. Every text the network gave
// (names, make and model, notes, addresses) is escaped and shown as text.
#pragma once

#include <optional>
#include <string>

#include "apps/serve/printer_finder.h"
#include "hostlib/outputs/output_target.h"

namespace vorl::serve {

// The value the form posts for the output given at start; a found printer
// is posted by its socket:// value.
inline constexpr const char *kStartOutput = "start";

struct PrinterChoice {
    host::OutputTarget start;    // the output given when the server started
    host::OutputTarget current;  // the one the next wizard uses
    FoundPrinters found;
    std::string refusal;  // why the choice just posted changed nothing ("": none was refused)
};

// Whether two targets name the same output (the same kind and value).
bool sameOutput(const host::OutputTarget &a, const host::OutputTarget &b);

// The socket target of a found printer's value; nullopt for a value of no
// printer with a raw port.
std::optional<host::OutputTarget> socketTarget(const std::string &value);

// The section, its forms posting to /printer and /look-again with the
// hidden field of hiddenToken.
std::string printerSection(const PrinterChoice &choice, const std::string &hiddenToken);

}  // namespace vorl::serve
