// A network printer's own state and supplies, asked of the printer with
// IPP Get-Printer-Attributes (ipp:// or ipps://): the state attributes as
// a queue's, and the supplies as IPP printers report them, printer-supply
// and printer-supply-description, or marker-* where a printer has those.
// Through the module vorl-cups.so (cups_module.h).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "hostlib/core/error.h"
#include "hostlib/cups/cups_queues.h"

namespace vorl::host {

struct IppPrinterAttributes {
    QueueAttributes state;                        // printer-state..., marker-...
    std::vector<std::string> supplies;            // printer-supply: "index=1;type=ink;level=40;..."
    std::vector<std::string> supplyDescriptions;  // printer-supply-description, by the same index
};

// The attributes of the printer at uri ("ipp://HOST[:PORT]/RESOURCE",
// ipps:// with TLS); nullopt with *error: kind usage for another URI, kind
// printer when the printer does not answer within timeLimit or refuses,
// kind cancelled on a stop request (connecting and the wait for the answer
// look at it in steps of 250 ms).
std::optional<IppPrinterAttributes> readPrinterAttributes(const std::string &uri, std::chrono::milliseconds timeLimit,
                                                          Error *error);

}  // namespace vorl::host
