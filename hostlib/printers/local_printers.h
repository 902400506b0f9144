// The printers the kernel shows on this machine: USB printers of the usblp
// driver (/sys/class/usbmisc/lpN, node /dev/usb/lpN) and parallel-port
// printers (/sys/class/printer/lpN, node /dev/lpN), each with what its IEEE
// 1284 device ID says. Listing never creates anything and never opens a
// printer for writing: the node is looked at with stat and faccessat, and
// opened read-only without blocking only to ask a USB printer for the ID
// the sysfs file lacks.
#pragma once

#include <string>
#include <vector>

#include "hostlib/printers/device_id.h"

namespace vorl::host {

enum class PrinterPort { usb, parallel };

enum class NodeState {
    missing,      // no such node (or it cannot be looked at)
    notDevice,    // something else than a character device or FIFO
    notWritable,  // a device this user may not write to
    writable,     // a device this user may write to
};

struct LocalPrinter {
    PrinterPort port = PrinterPort::usb;
    std::string name;  // "lp0", as the kernel names it
    std::string node;  // "/dev/usb/lp0": the output to name with -o
    NodeState state = NodeState::missing;
    DeviceId id;  // from sysfs, completed by the device when sysfs lacks fields
};

// Where the kernel's trees are: "/sys" and "/dev", or VORL_SYSFS_ROOT and
// VORL_DEV_ROOT when set (a stand-in tree for tests).
struct SystemRoots {
    std::string sysfs = "/sys";
    std::string dev = "/dev";
};
SystemRoots systemRootsFromEnvironment();

// USB printers first, then parallel ones, each by number (lp2 before lp10).
// A missing class directory means no such printers.
std::vector<LocalPrinter> findLocalPrinters(const SystemRoots &roots);

// "usb", "parallel": for scripts.
const char *portName(PrinterPort port);
// "missing", "not a device", "not writable", "writable": for scripts.
const char *nodeStateName(NodeState state);

}  // namespace vorl::host
