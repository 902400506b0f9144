// Reading a printer's status, one reader per source, chosen in one table
// keyed on the output's kind (status_readers.cpp): a CUPS queue asks the
// scheduler (through the module vorl-cups.so, loaded then), a device node
// asks the kernel's printer driver for its port status (LPGETSTATUS), the
// virtual printer gives its simulated status. Files, FIFOs, standard output
// and the discarding output have no status: that is said once, as a note,
// and is no error. No reader sends a byte, creates anything or blocks: a
// device is opened read-only without blocking and never when it is a
// terminal, and the scheduler is waited for in steps that end on a stop
// request.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "hostlib/core/error.h"
#include "hostlib/outputs/output_target.h"
#include "hostlib/status/printer_status.h"

namespace vorl::host {

// The status of target. A kind that has none gives source none with one
// note saying so. Nullopt with *error when the printer cannot be reached
// (kind printer: the device node is gone or fails, no scheduler answers,
// the queue does not exist) or a stop was asked for (kind cancelled).
std::optional<PrinterStatus> readPrinterStatus(const OutputTarget &target, Error *error);

// How a printer on the network is asked; the other readers need nothing.
struct StatusAsk {
    std::chrono::milliseconds networkLimit{5000};  // each question to it (IPP, SNMP)
    std::string community;                         // SNMP's; empty: snmpCommunity()
};
std::optional<PrinterStatus> readPrinterStatus(const OutputTarget &target, const StatusAsk &ask, Error *error);

// How a device is asked for its port status: the LPGETSTATUS ioctl on fd,
// 0 with *bits, or -1 with errno. No test has a real usblp device: the
// tests put a call of their own here; null puts the ioctl back.
using LpStatusCall = int (*)(int fd, int *bits);
void setLpStatusCall(LpStatusCall call);

}  // namespace vorl::host
