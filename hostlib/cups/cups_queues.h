// The CUPS scheduler's queues: each queue's name, the device it prints to,
// the make and model of its driver, its description and its state, as one
// listing serves `vorl devices` (here), `vorl list-queues` and a queue
// output (queue_output.h). The scheduler is the one libcups finds
// (CUPS_SERVER, client.conf, else the local one). Library
// vorl_hostlib_cups.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "hostlib/core/error.h"

namespace vorl::host {

struct CupsQueue {
    std::string name;
    std::string deviceUri;     // device-uri: "usb://Maker/Model?serial=1", may be empty
    std::string makeAndModel;  // printer-make-and-model, may be empty
    std::string info;          // printer-info, may be empty
    std::string state;         // "idle", "processing", "stopped" or "unknown"
    bool accepting = false;
    bool isDefault = false;  // the scheduler's default destination
};

// The queues as printers to choose from, by name; nullopt with *error (kind
// printer) when no scheduler answers or it refuses. The values are the
// scheduler's: show them through visibleText.
std::optional<std::vector<CupsQueue>> listCupsQueues(Error *error);

}  // namespace vorl::host
