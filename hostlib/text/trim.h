// The one trim: text without the given blanks at its start and end. Each
// caller names its blanks (a config line's are not an HTTP header's).
#pragma once

#include <string_view>

namespace vorl::host {

inline constexpr std::string_view kSpaceAndTab = " \t";

constexpr std::string_view trimmed(std::string_view text, std::string_view blanks = kSpaceAndTab) {
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace vorl::host
