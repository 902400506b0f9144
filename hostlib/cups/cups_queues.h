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

// What the scheduler says of one queue's state and supplies, as it says it
// (hostlib/status/printer_status.h reads it): the printer-state-... and
// marker-... attributes of Get-Printer-Attributes, each list as long as the
// scheduler made it.
struct QueueAttributes {
    int state = 0;                     // printer-state: 3 idle, 4 processing, 5 stopped; 0 when absent
    std::vector<std::string> reasons;  // printer-state-reasons
    std::string message;               // printer-state-message
    std::optional<bool> accepting;     // printer-is-accepting-jobs
    std::vector<std::string> markerNames;
    std::vector<std::string> markerColors;
    std::vector<std::string> markerTypes;
    std::vector<int> markerLevels;
    std::vector<int> markerLowLevels;
    std::vector<int> markerHighLevels;
};

// The attributes of queue; nullopt with *error (kind printer) when no
// scheduler answers, it has no such queue or it refuses. Connecting and
// waiting for the answer end on a stop request (kind cancelled).
std::optional<QueueAttributes> readQueueAttributes(const std::string &queue, Error *error);

// Every queue of the scheduler, in its order; nullopt with *error (kind
// printer, its message translated) when no scheduler answers or it refuses.
// The values are the scheduler's: show them through visibleText.
std::optional<std::vector<CupsQueue>> listCupsQueues(Error *error);

}  // namespace vorl::host
