/*
 * Turns resolved DNS-SD services into a list of printers. networkPrinters checks each service's
 * address with uriHost and its type with serviceRank, reads its TXT items with parsePrinterTxt,
 * and merges the result into the entry with the same instance name and address. One entry can so
 * gather a socket value and an IPP URI from several services, and their order can decide which
 * make, note or raw port it keeps. No state outlives a call.
 */
#include "hostlib/network/network_printers.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <tuple>

#include "hostlib/text/bounded_text.h"

namespace vorl::host {

namespace {

// "(Model)" -> "Model"; blanks around trimmed.
std::string withoutParentheses(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // One outer pair goes, and blanks inside it stay; "()" becomes empty.
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')') text = text.substr(1, text.size() - 2);
    return std::string(text);
}

// A resource path as it may stand in a URI: printable ASCII without
// blanks, quotes, '?', '#', '%' or '\'; else the usual one.
std::string resourcePath(std::string_view rp) {
    while (!rp.empty() && rp.front() == '/') rp.remove_prefix(1);
    // One bad character replaces the whole path, not just that character: "my queue" gives
    // "ipp/print". Leading slashes are gone by now because networkPrinters writes its own "/"
    // before the path.
    const bool plain = !rp.empty() && std::all_of(rp.begin(), rp.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u > 0x20 && u < 0x7F && std::string_view("\"<>\\^`{|}?#%").find(c) == std::string_view::npos;
    });
    return plain ? std::string(rp) : "ipp/print";
}

// The position in printerServiceTypes, used both to sort and to filter: an unknown type gets the
// list's size, which networkPrinters takes as a reason to drop the service.
size_t serviceRank(std::string_view type) {
    const std::vector<std::string> types = printerServiceTypes();
    return static_cast<size_t>(std::find(types.begin(), types.end(), type) - types.begin());
}

}  // namespace

std::vector<std::string> printerServiceTypes() { return {kRawPortService, kIppService, kIppsService, kLpdService}; }

PrinterTxt parsePrinterTxt(const std::vector<std::string> &items) {
    PrinterTxt txt;
    std::vector<std::string> seen;
    for (const std::string &item : items) {
        const size_t equals = item.find('=');
        // No key, or a key alone: nothing to read.
        if (equals == 0 || equals == std::string::npos) continue;
        // Keys are compared in lower case from here on, so "usb_MFG=" is found as "usb_mfg".
        const std::string key = lower(std::string_view(item).substr(0, equals));
        // The first item of a key counts (RFC 6763, 6.4).
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        // Noted before the value is looked at: after "ty=", a later "ty=X" is ignored and ty stays
        // empty.
        seen.push_back(key);
        // Only the first "=" separates: "note=a=b" has the value "a=b".
        const std::string value = bounded(std::string_view(item).substr(equals + 1), kTxtValueLimit);
        if (key == "ty") txt.ty = value;
        if (key == "usb_mfg") txt.usbMfg = value;
        if (key == "usb_mdl") txt.usbMdl = value;
        if (key == "product") txt.product = withoutParentheses(value);
        if (key == "note") txt.note = value;
        if (key == "rp") txt.resource = value;
    }
    return txt;
}

std::string txtMakeAndModel(const PrinterTxt &txt) {
    if (!txt.ty.empty()) return txt.ty;
    if (!txt.usbMfg.empty() || !txt.usbMdl.empty()) {
        // usb_MDL often starts with the maker already.
        if (txt.usbMfg.empty() || lower(txt.usbMdl).rfind(lower(txt.usbMfg), 0) == 0) return txt.usbMdl;
        return txt.usbMdl.empty() ? txt.usbMfg : txt.usbMfg + " " + txt.usbMdl;
    }
    return txt.product;
}

std::string uriHost(std::string_view address) {
    // The parser reads up to a NUL: an address with one in it is none.
    if (address.find('\0') != std::string_view::npos) return "";
    const std::string text(address);
    in_addr v4{};
    // inet_pton takes the bare address only, so an IPv6 scope is cut off below before the second
    // try.
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return text;
    const size_t percent = text.find('%');
    const std::string bare = text.substr(0, percent);
    in6_addr v6{};
    if (inet_pton(AF_INET6, bare.c_str(), &v6) != 1) return "";
    if (percent == std::string::npos) return "[" + bare + "]";
    const std::string zone = text.substr(percent + 1);
    const bool plainZone = !zone.empty() && zone.size() <= 16 && std::all_of(zone.begin(), zone.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0;
    });
    // A zone that is not plain is dropped and the address kept: "fe80::1%eth0" gives
    // "[fe80::1%25eth0]", "fe80::1%a-b" gives "[fe80::1]".
    return plainZone ? "[" + bare + "%25" + zone + "]" : "[" + bare + "]";
}

std::vector<NetworkPrinter> networkPrinters(const std::vector<DnsSdService> &services) {
    std::map<std::pair<std::string, std::string>, NetworkPrinter> printers;
    for (const DnsSdService &service : services) {
        const std::string host = uriHost(service.address);
        const size_t rank = serviceRank(service.type);
        // Must come before the lookup below, which creates a missing entry: a refused service
        // would otherwise leave an empty printer in the list.
        if (host.empty() || service.port <= 0 || service.port > 65535 || rank >= printerServiceTypes().size()) continue;
        NetworkPrinter &printer = printers[{service.name, service.address}];
        printer.name = bounded(service.name, kTxtValueLimit);
        printer.host = bounded(service.host, kTxtValueLimit);
        printer.address = service.address;
        const PrinterTxt txt = parsePrinterTxt(service.txt);
        // The first service with a make and model sets it; later ones only fill a gap. The note
        // follows the same rule.
        if (printer.makeAndModel.empty()) printer.makeAndModel = txtMakeAndModel(txt);
        if (printer.note.empty()) printer.note = txt.note;
        if (service.type == kRawPortService) {
            printer.socketValue = "socket://" + host + (service.port == 9100 ? "" : ":" + std::to_string(service.port));
        } else if (service.type == kIppService || (service.type == kIppsService && printer.ippUri.empty())) {
            printer.ippUri = std::string(service.type == kIppService ? "ipp://" : "ipps://") + host + ":" +
                             std::to_string(service.port) + "/" + resourcePath(txt.resource);
        }
        if (std::find(printer.services.begin(), printer.services.end(), service.type) == printer.services.end())
            printer.services.push_back(service.type);
    }
    std::vector<NetworkPrinter> list;
    for (auto &[key, printer] : printers) {
        std::sort(printer.services.begin(), printer.services.end(),
                  [](const std::string &a, const std::string &b) { return serviceRank(a) < serviceRank(b); });
        // The map's order, name then address, becomes the list's. Moving the printer out is fine
        // because the map is not read again.
        list.push_back(std::move(printer));
    }
    return list;
}

}  // namespace vorl::host
