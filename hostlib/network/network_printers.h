// The printers DNS-SD announces, from the services it resolved
// (network_module.h): one printer per instance name and address, with the
// make and model its TXT records give and the output value to name it by.
// Everything here comes from the network and may be hostile: TXT items
// are read as RFC 6763 says (keys in any case, the first of a key counts,
// an item without "=" has no value) and every value is bounded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "hostlib/network/network_module.h"

namespace vorl::host {

// The DNS-SD types a printer is announced with: the raw port first.
inline constexpr const char *kRawPortService = "_pdl-datastream._tcp";
inline constexpr const char *kIppService = "_ipp._tcp";
inline constexpr const char *kIppsService = "_ipps._tcp";
inline constexpr const char *kLpdService = "_printer._tcp";
std::vector<std::string> printerServiceTypes();

// What a printer's TXT records say of it (empty: not said).
struct PrinterTxt {
    std::string ty;        // "Maker Model"
    std::string usbMfg;    // usb_MFG
    std::string usbMdl;    // usb_MDL
    std::string product;   // "(Model)", without its parentheses
    std::string note;      // where it stands ("Office, 2nd floor")
    std::string resource;  // rp: the IPP resource path ("ipp/print")
};
// At most this many bytes of a value are kept (at a character); a TXT item
// holds at most 255 bytes on the wire.
inline constexpr size_t kTxtValueLimit = 255;
PrinterTxt parsePrinterTxt(const std::vector<std::string> &items);

// "Maker Model": ty, else usb_MFG with usb_MDL, else product; may be empty.
std::string txtMakeAndModel(const PrinterTxt &txt);

struct NetworkPrinter {
    std::string name;     // the instance name
    std::string host;     // its host name
    std::string address;  // the address it was resolved to
    std::string makeAndModel;
    std::string note;
    std::string socketValue;            // "socket://ADDRESS[:PORT]", empty without a raw port
    std::string ippUri;                 // "ipp://ADDRESS:PORT/RP" or ipps://, empty without IPP
    std::vector<std::string> services;  // the types it was announced with, in the order above
};

// The printers the services describe, by name then address. A service
// with an address or port that cannot be a printer's is left out.
std::vector<NetworkPrinter> networkPrinters(const std::vector<DnsSdService> &services);

// "192.0.2.7", "[fe80::1]": an address as it stands in a URI (a scope
// "%2" kept, as %25 in brackets). Empty for what is no IP address.
std::string uriHost(std::string_view address);

}  // namespace vorl::host
