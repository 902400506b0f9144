// The status of a printer on the network, asked of the printer itself:
// IPP Get-Printer-Attributes (through vorl-cups.so) when it answers, then
// SNMP, the Printer MIB (through vorl-network.so). The conversions are
// pure and take what the printer said as hostile: every text bounded, every
// number checked, the special levels kept as meanings.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "hostlib/core/error.h"
#include "hostlib/cups/printer_ipp.h"
#include "hostlib/network/network_module.h"
#include "hostlib/outputs/socket_output.h"
#include "hostlib/status/printer_status.h"

namespace vorl::host {

// The port IPP printers listen at (ipps too).
inline constexpr uint16_t kIppPort = 631;

// Where a network printer's status is asked: its IPP address, then its
// SNMP agent; either may be empty. One time limit for each.
struct NetworkStatusQuery {
    std::string ippUri;  // "ipp://HOST:631/ipp/print"
    // Where ippUri's printer listens: asked first whether it answers at
    // all, so that a refused IPP port goes to SNMP at once instead of being
    // waited out (unset: ippUri is asked as it is).
    std::optional<SocketAddress> ippAddress;
    std::string snmpHost;  // a name or an address, IPv6 without brackets
    int snmpPort = 161;
    std::string community = "public";
    std::chrono::milliseconds timeLimit{5000};
};

// The community SNMP is asked with: VORL_SNMP_COMMUNITY, else "public".
inline constexpr const char *kSnmpCommunityVariable = "VORL_SNMP_COMMUNITY";
std::string snmpCommunity();

// How the printer at host (a name, "192.0.2.7", "2001:db8::1" with or
// without brackets) is asked:
// IPP at port 631, resource ipp/print, then SNMP at port 161, with
// snmpCommunity(). For the outputs that know a printer by its address.
NetworkStatusQuery statusQueryForHost(std::string_view host, std::chrono::milliseconds timeLimit);

// --status-uri: "ipp://…", "ipps://…" (IPP only) or "snmp://HOST[:PORT]"
// (SNMP only); nullopt with *error (kind usage) for anything else.
std::optional<NetworkStatusQuery> statusQueryFromUri(std::string_view uri, std::string community,
                                                     std::chrono::milliseconds timeLimit, Error *error);

// IPP when it answers, then SNMP (a note says why IPP was not used).
// Nullopt with *error: kind printer when neither answers, kind cancelled
// on a stop request.
std::optional<PrinterStatus> readNetworkStatus(const NetworkStatusQuery &query, Error *error);

// The conversions (source ipp and snmp).
PrinterStatus statusFromIppPrinter(const IppPrinterAttributes &attributes);
PrinterStatus statusFromSnmp(const SnmpPrinterValues &values);

// One printer-supply value ("index=1;type=inkCartridge;level=40;
// maxcapacity=100;colorantname=cyan;"): false when it has no level or one
// out of range (*level: the level it gives, if any).
bool parsePrinterSupply(std::string_view value, Supply *supply, std::optional<int> *level);

}  // namespace vorl::host
