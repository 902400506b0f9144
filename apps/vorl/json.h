// The little JSON that --json needs: strings quoted and escaped, UTF-8 kept,
// bytes that are not UTF-8 replaced, so the output always parses.
#pragma once

#include <string>
#include <string_view>

namespace vorl::app::json {

// "\"Düsentest\"": control characters, quotes and backslashes escaped, each
// byte that does not start a well-formed UTF-8 character written as U+FFFD.
std::string quote(std::string_view text);

}  // namespace vorl::app::json
