// Text from a printer or the network, cut and folded the one way: at most a
// number of bytes, never inside a UTF-8 character; ASCII letters lowered.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace vorl::host {

// text cut to limit bytes, not inside a UTF-8 character.
inline std::string bounded(std::string_view text, size_t limit) {
    if (text.size() <= limit) return std::string(text);
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end));
}

// text with its ASCII letters in lower case (keys, host names, keywords).
inline std::string lower(std::string_view text) {
    std::string result(text);
    for (char &c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

}  // namespace vorl::host
