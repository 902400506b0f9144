// Secrets of the web wizard: the token in the printed address, each
// browser's session cookie and its form token. All from getrandom(2).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "hostlib/core/error.h"

namespace vorl::serve {

// 32 hexadecimal digits: 128 bits from the kernel's random source. Nullopt
// with *error when the source fails (it never returns weaker bytes).
std::optional<std::string> randomToken(host::Error *error);

// Equal contents, compared in a time that does not depend on where they
// differ (only the lengths may leak).
bool sameSecret(std::string_view a, std::string_view b);

}  // namespace vorl::serve
