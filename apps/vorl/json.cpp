/*
 * Writes any bytes as a JSON string literal. quote walks the text one character at a time and asks
 * characterLength how many bytes belong together; a length of 0 makes it write a replacement
 * instead of the byte.
 */
#include "apps/vorl/json.h"

#include <cstdio>

namespace vorl::app::json {

namespace {

// The length of the well-formed UTF-8 character at text[at] (no overlong
// forms, no surrogates, nothing above U+10FFFF), or 0.
size_t characterLength(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char first = byte(0);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (first < 0x80) return 1;
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        // Only the second byte's range is narrowed: E0 80 80 would be an overlong U+0000, and ED
        // A0 80 the surrogate U+D800.
        if (first == 0xE0) low = 0xA0;
        if (first == 0xED) high = 0x9F;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        if (first == 0xF0) low = 0x90;
        if (first == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // Has to come before the reads below, which would otherwise run past the end of a cut-off
    // character.
    if (at + length > text.size()) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (size_t i = 2; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
    }
    return length;
}

}  // namespace

std::string quote(std::string_view text) {
    std::string out = "\"";
    for (size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        const size_t length = characterLength(text, at);
        if (length == 0) {
            out += "\\ufffd";
            // Moves on by one byte only, so a character that starts right after a bad byte is
            // kept; a cut-off E2 82 at the end gives two replacements.
            ++at;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out.append(text.substr(at, length));
        }
        at += length;
    }
    return out + "\"";
}

}  // namespace vorl::app::json
