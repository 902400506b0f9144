/*
 * Rewrites text so that control and reordering characters appear as ASCII escapes and bytes that
 * are not UTF-8 as U+FFFD. visibleText walks the text one sequence at a time: utf8SequenceLength
 * checks and measures it, and only then do the escape tests and codePoint look at its bytes. That
 * order matters, since codePoint checks nothing itself.
 */
#include "hostlib/text/visible_text.h"

#include <cstdint>
#include <cstdio>

namespace vorl::host {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

void appendEscape(char32_t point, std::string *out) {
    switch (point) {
        case 0x1B:
            *out += "\\e";
            return;
        case '\r':
            *out += "\\r";
            return;
        case '\t':
            *out += "\\t";
            return;
        case '\n':
            *out += "\\n";
            return;
        default:
            break;
    }
    char escape[8];
    std::snprintf(escape, sizeof escape, point < 0x80 ? "\\x%02x" : "\\u%04x", static_cast<unsigned>(point));
    *out += escape;
}

// The code point of a valid UTF-8 sequence of length bytes.
char32_t codePoint(std::string_view sequence, size_t length) {
    // Indexed by sequence length: the bits of the lead byte that belong to the code point. For E2
    // 80 AE the mask 0x0F keeps 2, and two steps of six bits make it 0x202E.
    static constexpr uint8_t kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t point = static_cast<uint8_t>(sequence[0]) & kLeadBits[length];
    for (size_t i = 1; i < length; ++i) point = point << 6 | (static_cast<uint8_t>(sequence[i]) & 0x3F);
    return point;
}

// The marks, embeddings, overrides and isolates that reorder the text
// around them: a name could make the rest of a line read backwards.
bool bidirectionalControl(char32_t point) {
    return point == 0x061C || point == 0x200E || point == 0x200F || (point >= 0x202A && point <= 0x202E) ||
           (point >= 0x2066 && point <= 0x2069);
}

}  // namespace

size_t utf8SequenceLength(std::string_view text) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(0);
    if (lead < 0x80) return 1;
    size_t need = 0;
    char32_t point = 0;
    // The smallest code point that needs this many bytes; a lower one is an overlong form. C0 AF
    // decodes to 0x2F, below 0x80, and is refused.
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        need = 2;
        point = lead & 0x1F;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        need = 3;
        point = lead & 0x0F;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        need = 4;
        point = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    // Must come before the loop, which would otherwise read past the end of a cut sequence.
    if (text.size() < need) return 0;
    for (size_t i = 1; i < need; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        point = point << 6 | (byte(i) & 0x3F);
    }
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
    return need;
}

std::string visibleText(std::string_view text, LineBreaks breaks) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const size_t length = utf8SequenceLength(text);
        if (length == 0) {
            out += kReplacement;
            // One byte only, so that a valid character right after a stray byte is still found.
            text.remove_prefix(1);
            continue;
        }
        const auto lead = static_cast<uint8_t>(text[0]);
        if (length == 1 && (lead < 0x20 || lead == 0x7F)) {
            if (lead == '\n' && breaks == LineBreaks::keep) {
                out += '\n';
            } else {
                appendEscape(lead, &out);
            }
        } else if (length == 2 && lead == 0xC2 && static_cast<uint8_t>(text[1]) < 0xA0) {
            // U+0080 to U+009F: the C1 controls, which some terminals obey.
            appendEscape(0x80 + (static_cast<uint8_t>(text[1]) & 0x1F), &out);
        } else if (length > 1 && bidirectionalControl(codePoint(text, length))) {
            appendEscape(codePoint(text, length), &out);
        } else {
            out += text.substr(0, length);
        }
        text.remove_prefix(length);
    }
    return out;
}

}  // namespace vorl::host
