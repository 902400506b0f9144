/*
 * Parses a listen address, turns it into a socket address and a Host authority, and decides which
 * Host headers and which local addresses belong to it. One splitter and one port parser serve both
 * the option and the header on a wildcard address. The host stays text and is parsed again by
 * inet_pton wherever its bits matter, so no name is ever resolved. The ipv6 flag set while parsing
 * selects the address family in the later steps.
 */
#include "apps/serve/listen_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <charconv>
#include <cstring>

namespace vorl::serve {

namespace {

struct SplitAuthority {
    std::string_view host;
    std::string_view port;
    bool bracketed = false;
};

// "[::1]:80" -> "::1", "80"; "1.2.3.4:80" -> "1.2.3.4", "80".
std::optional<SplitAuthority> split(std::string_view text) {
    SplitAuthority out;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        // The port is required after the bracket: "[::1]" ends at its ']' and is refused, and so
        // is "[::1]80". The size test comes first so that text[close + 1] exists.
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return std::nullopt;
        out.host = text.substr(1, close - 1);
        out.port = text.substr(close + 2);
        out.bracketed = true;
        return out;
    }
    const size_t colon = text.rfind(':');
    // A second colon means an IPv6 address without brackets, where "::1:80" would not tell the
    // address from the port. An empty host, as in ":80", passes here and fails later as an
    // address.
    if (colon == std::string_view::npos || text.find(':') != colon) return std::nullopt;
    out.host = text.substr(0, colon);
    out.port = text.substr(colon + 1);
    return out;
}

std::optional<uint16_t> parsePort(std::string_view text) {
    unsigned value = 0;
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is not a digit, so "80x" leaves a rest and is
    // refused; 65536 parses but fails the range test, which keeps the cast below from wrapping.
    if (text.empty() || error != std::errc{} || rest != text.data() + text.size() || value > 65535) return std::nullopt;
    return static_cast<uint16_t>(value);
}

bool isIpv4(const std::string &text, in_addr *address) { return ::inet_pton(AF_INET, text.c_str(), address) == 1; }
bool isIpv6(const std::string &text, in6_addr *address) { return ::inet_pton(AF_INET6, text.c_str(), address) == 1; }

}  // namespace

bool ListenAddress::loopback() const {
    if (ipv6) {
        in6_addr address{};
        return isIpv6(host, &address) && IN6_IS_ADDR_LOOPBACK(&address);
    }
    in_addr address{};
    return isIpv4(host, &address) && (ntohl(address.s_addr) >> 24) == 127;
}

bool ListenAddress::wildcard() const {
    if (ipv6) {
        in6_addr address{};
        return isIpv6(host, &address) && IN6_IS_ADDR_UNSPECIFIED(&address);
    }
    in_addr address{};
    return isIpv4(host, &address) && address.s_addr == INADDR_ANY;
}

std::string ListenAddress::authority(uint16_t boundPort) const {
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(boundPort);
}

// The host must already be a valid address of the family ipv6 names, as parseListenAddress
// ensures. The storage is large enough for either family, and *length tells how much of it is
// used.
sockaddr_storage ListenAddress::socketAddress(socklen_t *length) const {
    sockaddr_storage storage{};
    if (ipv6) {
        auto *address = reinterpret_cast<sockaddr_in6 *>(&storage);
        address->sin6_family = AF_INET6;
        address->sin6_port = htons(port);
        isIpv6(host, &address->sin6_addr);
        *length = sizeof(sockaddr_in6);
    } else {
        auto *address = reinterpret_cast<sockaddr_in *>(&storage);
        address->sin_family = AF_INET;
        address->sin_port = htons(port);
        isIpv4(host, &address->sin_addr);
        *length = sizeof(sockaddr_in);
    }
    return storage;
}

std::optional<ListenAddress> parseListenAddress(std::string_view text, host::Error *error) {
    const std::string shown(text);
    const std::optional<SplitAuthority> parts = split(text);
    if (!parts) {
        host::fail(error, host::ErrorKind::usage,
                   "--listen " + shown + ": give ADDRESS:PORT, such as 127.0.0.1:8631 or [::1]:0");
        return std::nullopt;
    }
    const std::optional<uint16_t> port = parsePort(parts->port);
    if (!port) {
        host::fail(error, host::ErrorKind::usage, "--listen " + shown + ": the port must be a number 0..65535");
        return std::nullopt;
    }
    ListenAddress listen;
    listen.host = std::string(parts->host);
    listen.port = *port;
    in_addr v4{};
    in6_addr v6{};
    if (!parts->bracketed && isIpv4(listen.host, &v4)) return listen;
    if (parts->bracketed && isIpv6(listen.host, &v6)) {
        listen.ipv6 = true;
        return listen;
    }
    host::fail(error, host::ErrorKind::usage,
               "--listen " + shown + ": not an IP address (host names are not accepted; IPv6 goes in brackets)");
    return std::nullopt;
}

bool hostMatches(const ListenAddress &listen, uint16_t boundPort, std::string_view hostHeader) {
    // Compared as text with the bound port, since listen.port may be 0 while the system chose the
    // real one.
    if (!listen.wildcard()) return hostHeader == listen.authority(boundPort);
    const std::optional<SplitAuthority> parts = split(hostHeader);
    // A port that does not parse is an empty optional, which is unequal to every number, so it is
    // refused here too.
    if (!parts || parsePort(parts->port) != boundPort) return false;
    const std::string host(parts->host);
    in_addr v4{};
    in6_addr v6{};
    // The header's own brackets choose the family to check, not listen.ipv6.
    return parts->bracketed ? isIpv6(host, &v6) : isIpv4(host, &v4);
}

std::vector<ListenAddress> usableAddresses(const ListenAddress &listen, const std::vector<std::string> &interfaces) {
    if (!listen.wildcard()) return {listen};
    ListenAddress first = listen;
    first.host = listen.ipv6 ? "::1" : "127.0.0.1";
    std::vector<ListenAddress> out{first};
    for (const std::string &host : interfaces) {
        // The copy keeps the port and family of listen; only the host is replaced.
        ListenAddress candidate = listen;
        candidate.host = host;
        if (listen.ipv6) {
            in6_addr address{};
            if (!isIpv6(host, &address) || IN6_IS_ADDR_LINKLOCAL(&address) || IN6_IS_ADDR_UNSPECIFIED(&address)) {
                continue;
            }
        } else {
            in_addr address{};
            if (!isIpv4(host, &address) || address.s_addr == INADDR_ANY) continue;
        }
        if (candidate.loopback()) continue;  // the one loopback address is first
        bool seen = false;
        // Compared as text, so one address spelled in two ways would count twice; the second
        // overload passes inet_ntop's uniform spelling.
        for (const ListenAddress &known : out) seen = seen || known.host == host;
        if (!seen) out.push_back(candidate);
    }
    return out;
}

std::vector<ListenAddress> usableAddresses(const ListenAddress &listen) {
    std::vector<std::string> hosts;
    ifaddrs *list = nullptr;
    // Only a wildcard needs the interfaces. If getifaddrs fails, hosts stays empty and the result
    // is the loopback address alone.
    if (listen.wildcard() && ::getifaddrs(&list) == 0) {
        for (const ifaddrs *entry = list; entry != nullptr; entry = entry->ifa_next) {
            if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0) continue;
            char text[INET6_ADDRSTRLEN] = {};
            if (!listen.ipv6 && entry->ifa_addr->sa_family == AF_INET) {
                ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(entry->ifa_addr)->sin_addr, text,
                            sizeof text);
            } else if (listen.ipv6 && entry->ifa_addr->sa_family == AF_INET6) {
                ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(entry->ifa_addr)->sin6_addr, text,
                            sizeof text);
            }
            // Entries of the other family leave text empty and drop out here.
            if (text[0] != '\0') hosts.emplace_back(text);
        }
        ::freeifaddrs(list);
    }
    return usableAddresses(listen, hosts);
}

}  // namespace vorl::serve
