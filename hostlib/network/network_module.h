// Printers on the network, through the module vorl-network.so (Avahi's
// client library for DNS-SD, net-snmp for the Printer MIB), loaded the
// first time a command browses or asks a printer over SNMP: no other run
// maps those libraries. Every browse and query has a time limit and ends
// on a stop request (hostlib/core/stop_request.h).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "hostlib/core/error.h"
#include "hostlib/core/module_layout.h"

namespace vorl::host {

// A service announced by DNS-SD, as resolved. The values are the network's:
// any bytes (show them through visibleText, read TXT through txt_record.h).
struct DnsSdService {
    std::string type;     // "_ipp._tcp"
    std::string name;     // the instance name ("Office printer")
    std::string host;     // "printer.local"
    std::string address;  // "192.0.2.7", "fe80::1%2"
    int port = 0;
    std::vector<std::string> txt;  // "key=value" items, as received
};

struct BrowseResult {
    std::vector<DnsSdService> services;
    // Why nothing could be browsed (no Avahi daemon runs): a note, no error.
    std::string note;
};

// The Printer MIB's values for one printer, as the agent gave them.
struct SnmpSupply {
    int index = 0;  // prtMarkerSuppliesIndex
    std::string description;
    int level = -2;         // prtMarkerSuppliesLevel: -1 other, -2 unknown, -3 some remaining
    int maxCapacity = -2;   // prtMarkerSuppliesMaxCapacity: -1 other, -2 unknown
    int colorantIndex = 0;  // prtMarkerSuppliesColorantIndex: 0 none
    int type = 0;           // prtMarkerSuppliesType: 3 toner, 5 ink, 6 inkCartridge, ...
};
struct SnmpColorant {
    int index = 0;
    std::string value;  // prtMarkerColorantValue ("black", "cyan")
};
struct SnmpPrinterValues {
    std::optional<int> printerStatus;  // hrPrinterStatus: 1 other, 2 unknown, 3 idle, 4 printing, 5 warmup
    std::string errorState;            // hrPrinterDetectedErrorState, its bytes
    std::vector<SnmpSupply> supplies;  // at most kSnmpRowLimit
    std::vector<SnmpColorant> colorants;
    bool moreRows = false;  // the agent had more rows than were read
};
inline constexpr size_t kSnmpRowLimit = 65;

// Where and how an SNMP agent is asked.
struct SnmpQuery {
    std::string host;  // a name or an address (IPv6 without brackets)
    int port = 161;
    std::string community = "public";
    std::chrono::milliseconds timeLimit{5000};
};

// What the module offers.
struct NetworkFunctions {
    uint64_t layout;  // kNetworkModuleLayout of the build the module is of
    // The services of the given DNS-SD types on the local network, browsed
    // and resolved for at most timeLimit. Nullopt with *error (kind
    // cancelled) on a stop request; no daemon is a note in the result.
    std::optional<BrowseResult> (*browse)(const std::vector<std::string> &types, std::chrono::milliseconds timeLimit,
                                          Error *error);
    // The Printer MIB's supplies and the host MIB's printer state. Nullopt
    // with *error: kind printer when the agent does not answer within the
    // time limit or refuses, kind cancelled on a stop request.
    std::optional<SnmpPrinterValues> (*readSnmp)(const SnmpQuery &query, Error *error);
};

// The layout a module of this build returns (module_layout.h).
inline constexpr uint64_t kNetworkModuleLayout =
    moduleLayout<NetworkFunctions, BrowseResult, SnmpPrinterValues, SnmpQuery, Error>();

inline constexpr const char *kNetworkModuleFile = "vorl-network.so";
inline constexpr const char *kNetworkModuleEntry = "vorlNetworkFunctions";
using NetworkModuleEntry = const NetworkFunctions *(*)();

// The module's functions, loading it the first time; null with *error (kind
// printer) when it cannot be loaded (a build without it).
const NetworkFunctions *networkFunctions(Error *error);

}  // namespace vorl::host
