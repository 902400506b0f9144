// The units of the module vorl-network.so (network_module.h), each with
// its library: dns_sd_browser.cpp with Avahi's client, snmp_reader.cpp with
// net-snmp.
#pragma once

#include "hostlib/network/network_module.h"

namespace vorl::host {

std::optional<BrowseResult> browseServices(const std::vector<std::string> &types, std::chrono::milliseconds timeLimit,
                                           Error *error);
std::optional<SnmpPrinterValues> readSnmpValues(const SnmpQuery &query, Error *error);

}  // namespace vorl::host
