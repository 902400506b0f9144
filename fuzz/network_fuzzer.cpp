// What printers on the network announce and report: the input is lines,
// each a TXT item of one DNS-SD service and a printer-supply value of one
// IPP printer; the first line is the service's address. Whatever they
// hold, every value kept is bounded, the output value and the IPP address
// made of them are plain URIs, and every supply's level is 0..100 or a
// meaning.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "hostlib/network/network_printers.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::vector<std::string> items = lines(std::string_view(reinterpret_cast<const char *>(data), size));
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
