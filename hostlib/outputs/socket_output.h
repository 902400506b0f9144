// A printer on the network reached at its raw port (socket://HOST[:PORT],
// port 9100 unless given): the address parsed from its value, and the
// connection the socket kind (kinds/socket_kind.cpp) opens.
//
// The rules it keeps, as every output does:
// - The name is resolved and the printer connected before the first page,
//   each within a time limit, and in steps that hear a stop request; when
//   no printer answers, the error says so in words.
// - The address is locked before connecting (a file named after the
//   address in a directory all users of this machine share), so that two
//   hosts of this machine never interleave jobs on one printer.
// - Every write is non-blocking: a printer that stops reading gets the
//   stall notice after kStallNoticeSeconds, and a stop at once (the second
//   request) ends the job there.
// - The job ends with a half-close, then a wait for the printer to
//   acknowledge every byte and close its side: "sent" means the printer
//   took the bytes. A link that breaks is a failed job, with how many bytes
//   the printer acknowledged.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "hostlib/core/error.h"
#include "hostlib/outputs/printer_output.h"

namespace vorl::host {

inline constexpr std::string_view kSocketPrefix = "socket://";
inline constexpr uint16_t kRawPrinterPort = 9100;

struct SocketAddress {
    std::string host;  // a name (lower case), an IPv4 address or an IPv6 address without brackets
    uint16_t port = kRawPrinterPort;
};

// "socket://HOST", "socket://HOST:PORT", "socket://[IPV6]:PORT", with an
// optional "/" at the end. Nullopt with *error (kind usage) for anything
// else: no host, a port that is no number from 1 to 65535, characters no
// host name has, an IPv6 address without brackets.
std::optional<SocketAddress> parseSocketValue(std::string_view value, Error *error);

// "HOST:PORT", an IPv6 address in brackets: the printer in messages, the
// history and the lock.
std::string socketHostPort(const SocketAddress &address);
// "socket://HOST:PORT": the value that names it again.
std::string socketValue(const SocketAddress &address);

struct SocketLimits {
    std::chrono::milliseconds resolve{10000};  // looking up a host name
    std::chrono::milliseconds connect{10000};  // each address the name has
    // After the last byte is acknowledged, how long the printer may keep
    // its side open before the job counts as taken anyway.
    std::chrono::milliseconds closeWait{15000};
    // Where the per-address lock files are; empty: /run/lock, else /tmp.
    std::string lockDirectory;
};

// Resolves, locks and connects. Null with *error: kind printer when the
// name is unknown, no printer answers, or another program of this machine
// holds the printer; kind cancelled after a stop request.
std::unique_ptr<PrinterOutput> openSocketOutput(const SocketAddress &address, const SocketLimits &limits, Error *error);

// Whether a service answers at address (a name resolved as for a job):
// connects and closes at once, within limit in all, hearing stop requests;
// sends nothing and takes no lock. A port that refuses says so at once, so
// that a question to it (the printer's status over IPP) is not waited out.
// False with *error: kind printer when nothing answers, its message the
// cause alone for the caller to word ("Connection refused", "no answer
// within 2 s", "its name is not known (…)"); kind cancelled after a stop
// request.
bool socketAnswers(const SocketAddress &address, std::chrono::milliseconds limit, Error *error);

}  // namespace vorl::host
