/*
 * Draws random tokens as lowercase hexadecimal text and compares secrets without stopping at the
 * first difference.
 */
#include "apps/serve/tokens.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace vorl::serve {

std::optional<std::string> randomToken(host::Error *error) {
    uint8_t bytes[16];
    size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        // A signal that interrupts the call is no failure: the loop asks again for the bytes still
        // missing, as it does after a short read.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            host::fail(error, host::ErrorKind::input,
                       std::string("the system's random source failed: ") + std::strerror(errno));
            return std::nullopt;
        }
        filled += static_cast<size_t>(got);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (const uint8_t byte : bytes) {
        // High half first: byte 0x3f becomes "3f", so 16 bytes give 32 digits.
        token += kHex[byte >> 4];
        token += kHex[byte & 0xF];
    }
    return token;
}

bool sameSecret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned difference = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // Differing bits pile up and are never cleared, so one unequal byte anywhere leaves the
        // result nonzero.
        difference |= static_cast<unsigned>(static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]));
    }
    return difference == 0;
}

}  // namespace vorl::serve
