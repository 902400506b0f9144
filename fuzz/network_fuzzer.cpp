// What printers on the network announce and report, and the addresses a
// person names them by: the input is lines, each a TXT item of one DNS-SD
// service, a printer-supply value of one IPP printer, and a socket:// or
// status address; the first line is the service's address. Whatever they
// hold, every value kept is bounded, the output value and the IPP address
// made of them are plain URIs, every supply's level is 0..100 or a
// meaning, and an address taken names itself again the same way.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "hostlib/network/network_printers.h"
#include "hostlib/outputs/socket_output.h"
#include "hostlib/status/network_status.h"

namespace {

std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> parts;
    for (size_t at = 0; at <= text.size();) {
        const size_t end = text.find('\n', at);
        parts.emplace_back(text.substr(at, end - at));
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return parts;
}

bool plainUri(const std::string &uri) {
    for (const char c : uri) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F || c == '"' || c == '\\') return false;
    }
    return true;
}

void checkSupply(const vorl::host::Supply &supply) {
    FUZZ_CHECK(supply.meaning != vorl::host::LevelMeaning::percent || (supply.level >= 0 && supply.level <= 100),
               "a level out of 0..100");
    FUZZ_CHECK(!supply.color || (supply.color->size() == 7 && (*supply.color)[0] == '#'), "a colour not #rrggbb");
    FUZZ_CHECK(supply.type.size() <= vorl::host::kKeywordLimit * 2, "a type beyond its bound");
    FUZZ_CHECK(plainUri(supply.type) || supply.type.empty(), "a type that is no keyword");
}

// An address taken: a host of a name's or an address's characters, a port
// in range, and its value read again gives the same address.
void checkAddress(const vorl::host::SocketAddress &address) {
    FUZZ_CHECK(!address.host.empty() && address.host.size() <= 253, "a host beyond its bounds");
    FUZZ_CHECK(plainUri(address.host) && address.host.find_first_of("/[]@") == std::string::npos,
               "a host that is no name or address");
    FUZZ_CHECK(address.port >= 1, "port 0");
    const std::optional<vorl::host::SocketAddress> again =
        vorl::host::parseSocketValue(vorl::host::socketValue(address), nullptr);
    FUZZ_CHECK(again && again->host == address.host && again->port == address.port,
               "an address whose value names another");
}

void checkAddresses(const std::string &value) {
    if (const std::optional<vorl::host::SocketAddress> address = vorl::host::parseSocketValue(value, nullptr))
        checkAddress(*address);
    vorl::host::Error error;
    const std::optional<vorl::host::NetworkStatusQuery> query =
        vorl::host::statusQueryFromUri(value, "public", std::chrono::seconds(1), &error);
    FUZZ_CHECK(query.has_value() == error.message.empty(), "a status address neither taken nor refused");
    if (!query) return;
    FUZZ_CHECK(!query->ippUri.empty() || !query->snmpHost.empty(), "a status address that asks nothing");
    FUZZ_CHECK(query->snmpPort >= 1 && query->snmpPort <= 65535, "an SNMP port out of range");
    FUZZ_CHECK(plainUri(query->snmpHost), "an SNMP host that is no plain name");
    if (query->ippAddress) checkAddress(*query->ippAddress);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::vector<std::string> items = lines(std::string_view(reinterpret_cast<const char *>(data), size));
    for (const std::string &item : items) checkAddresses(item);
    const vorl::host::PrinterTxt txt = vorl::host::parsePrinterTxt(items);
    for (const std::string *value : {&txt.ty, &txt.usbMfg, &txt.usbMdl, &txt.product, &txt.note, &txt.resource})
        FUZZ_CHECK(value->size() <= vorl::host::kTxtValueLimit, "a TXT value beyond its bound");
    FUZZ_CHECK(vorl::host::txtMakeAndModel(txt).size() <= 2 * vorl::host::kTxtValueLimit + 1,
               "a make and model beyond its bound");

    std::vector<vorl::host::DnsSdService> services;
    const std::vector<std::string> types = vorl::host::printerServiceTypes();
    for (size_t i = 0; i < types.size(); ++i) {
        services.push_back({types[i], items.size() > 1 ? items[1] : "", "host.local", items.front(),
                            static_cast<int>(size % 70000), items});
    }
    for (const vorl::host::NetworkPrinter &printer : vorl::host::networkPrinters(services)) {
        FUZZ_CHECK(printer.socketValue.empty() || printer.socketValue.rfind("socket://", 0) == 0,
                   "an output value that is no socket://");
        FUZZ_CHECK(plainUri(printer.socketValue), "an output value that is no plain URI");
        FUZZ_CHECK(plainUri(printer.ippUri), "an IPP address that is no plain URI");
        FUZZ_CHECK(printer.name.size() <= vorl::host::kTxtValueLimit, "a name beyond its bound");
    }

    vorl::host::IppPrinterAttributes attributes;
    attributes.state.state = static_cast<int>(size % 7);
    attributes.supplies = items;
    attributes.supplyDescriptions = items;
    const vorl::host::PrinterStatus status = vorl::host::statusFromIppPrinter(attributes);
    FUZZ_CHECK(status.supplies.size() <= vorl::host::kSupplyLimit, "more supplies than the limit");
    for (const vorl::host::Supply &supply : status.supplies) {
        checkSupply(supply);
        FUZZ_CHECK(supply.name.size() <= vorl::host::kStatusTextLimit, "a name beyond its bound");
    }
    return 0;
}
