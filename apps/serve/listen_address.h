// The address the server listens on (--listen ADDR:PORT): an IPv4 address
// or a bracketed IPv6 address, never a host name, and the Host header a
// request must carry to be answered.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostlib/core/error.h"

namespace vorl::serve {

inline constexpr uint16_t kDefaultPort = 8631;

struct ListenAddress {
    std::string host;              // "127.0.0.1" or "::1", as given (without brackets)
    uint16_t port = kDefaultPort;  // 0: any free port
    bool ipv6 = false;

    // The loopback interface only (127.0.0.0/8 or ::1): nobody else can connect.
    bool loopback() const;
    // 0.0.0.0 or :: : every interface.
    bool wildcard() const;

    // "127.0.0.1:8631" or "[::1]:8631", with the given port.
    std::string authority(uint16_t boundPort) const;

    // The socket address to bind.
    sockaddr_storage socketAddress(socklen_t *length) const;
};

// The addresses to open for a server listening on listen: the address
// itself; on a wildcard address this machine's own addresses of its family
// on interfaces that are up, the loopback address first (127.0.0.1 or ::1,
// for a browser on this machine), then the others in the order the system
// lists them, each once (IPv6 link-local ones left out: a browser cannot
// open them without a zone). Never empty.
std::vector<ListenAddress> usableAddresses(const ListenAddress &listen);
// The same from a given list of interface addresses (the part worth a test).
std::vector<ListenAddress> usableAddresses(const ListenAddress &listen, const std::vector<std::string> &interfaces);

// "127.0.0.1:8631", "[::1]:0", "0.0.0.0:8631"; nullopt with *error for a
// host name, a missing or bad port, or anything else.
std::optional<ListenAddress> parseListenAddress(std::string_view text, host::Error *error);

// Whether a request's Host header names this server. On a given address it
// must be exactly that address and the bound port, so a page on another
// site that points a name of its own at this machine (DNS rebinding) is
// refused. On a wildcard address any IP literal with the bound port is
// accepted: names are still refused.
bool hostMatches(const ListenAddress &listen, uint16_t boundPort, std::string_view hostHeader);

}  // namespace vorl::serve
