// CUPS queues as outputs and the scheduler's queue lists, through the module
// vorl-cups.so (queue_output.h and cups_queues.h with libcups), which is
// loaded the first time a queue is opened or listed: a run that names no
// queue never maps libcups and the libraries it brings (GnuTLS, Kerberos,
// Avahi, ...).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hostlib/cups/cups_queues.h"
#include "hostlib/core/error.h"
#include "hostlib/core/module_layout.h"
#include "hostlib/outputs/output_target.h"
#include "hostlib/outputs/printer_output.h"
#include "hostlib/cups/printer_ipp.h"
#include "hostlib/cups/queue_output.h"

namespace vorl::host {

// What the module offers, as hostlib/cups/queue_output.h and cups_queues.h
// declare it. listCupsQueues is the one listing of the scheduler's queues,
// in its order, for `vorl list-queues` and `vorl devices` (which sorts it).
struct CupsFunctions {
    uint64_t layout;  // kCupsModuleLayout of the build the module is of
    QueueOpener openQueue;
    std::optional<std::vector<CupsQueue>> (*listCupsQueues)(Error *error);
    // A queue's state and supplies (`vorl status`, `vorl devices`).
    std::optional<QueueAttributes> (*readQueueAttributes)(const std::string &queue, Error *error);
    // A network printer's own state and supplies over IPP (printer_ipp.h).
    std::optional<IppPrinterAttributes> (*readPrinterAttributes)(const std::string &uri,
                                                                 std::chrono::milliseconds timeLimit, Error *error);
};

// The layout a module of this build returns (module_layout.h).
inline constexpr uint64_t kCupsModuleLayout =
    moduleLayout<CupsFunctions, CupsQueue, QueueAttributes, IppPrinterAttributes, OpenSettings, OutputTarget, Error>();

// The module's file and its one entry point, which returns the functions.
inline constexpr const char *kCupsModuleFile = "vorl-cups.so";
inline constexpr const char *kCupsModuleEntry = "vorlCupsFunctions";
using CupsModuleEntry = const CupsFunctions *(*)();

// The module's functions, loading it the first time; null with *error (kind
// printer) when it cannot be loaded.
const CupsFunctions *cupsFunctions(Error *error);

// Lets the output model open CUPS queues through the module, loaded when
// the first queue is opened; a host built with CUPS calls it once at start.
void registerCupsModule();

}  // namespace vorl::host
