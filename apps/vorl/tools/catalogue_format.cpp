/*
 * Applies the loader's escape rules in both directions. What counts as an escape is decided in
 * escapeLength, and unescapeField walks a field by its answers. The writer, escapeField, reads its
 * own result back through unescapeField and gives up when the two texts differ.
 */
#include "apps/vorl/tools/catalogue_format.h"

#include <cstdio>

#include "hostlib/text/visible_text.h"

namespace vorl::tools {

size_t escapeLength(std::string_view bytes) {
    if (bytes.size() < 2 || bytes[0] != '\\') return 0;
    switch (bytes[1]) {
        case 'r':
            // The four bytes \r\n form one escape and become a single line feed; taken as two
            // escapes they would give two.
            return bytes.substr(2, 2) == "\\n" ? 4 : 2;
        case 'n':
        case '"':
            return 2;
        default:
            return 0;
    }
}

std::string unescapeField(std::string_view taken) {
    std::string text;
    text.reserve(taken.size());
    for (size_t at = 0; at < taken.size();) {
        const size_t length = escapeLength(taken.substr(at));
        if (length == 0) {
            text += taken[at++];
            continue;
        }
        // A nonzero length guarantees a second byte, so this index is in range.
        text += taken[at + 1] == '"' ? '"' : '\n';
        at += length;
    }
    return text;
}

std::optional<std::string> escapeField(std::string_view text) {
    std::string field;
    for (const char c : text) {
        if (c == '\n') {
            field += "\\n";
        } else if (c == '"') {
            field += "\\\"";
        } else if (isDelimiter(static_cast<uint8_t>(c))) {
            // The line feed was escaped above, so only "$" and NUL get here.
            return std::nullopt;
        } else {
            field += c;
        }
    }
    // A backslash in the text may join the next bytes into an escape; the
    // read-back says whether the field holds the text.
    if (field.size() > kMaxFieldBytes || unescapeField(field) != text) return std::nullopt;
    return field;
}

std::string quoteForMessage(std::string_view text, size_t maxBytes) {
    std::string out = "\"";
    size_t shown = 0;
    for (const char c : text) {
        // Source bytes are counted, not the longer escapes. With a limit of 40, a two-byte
        // character starting at the 40th byte is kept whole.
        if (shown >= maxBytes) {
            // Never cut a UTF-8 sequence: stop at the next lead byte.
            if ((static_cast<uint8_t>(c) & 0xC0) != 0x80) {
                out += "...";
                break;
            }
        }
        ++shown;
        const auto byte = static_cast<uint8_t>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '"') {
            out += "\\\"";
        } else if (byte < 0x20 || byte == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    // Stray UTF-8 and C1 controls too.
    return host::visibleText(out + "\"");
}

}  // namespace vorl::tools
