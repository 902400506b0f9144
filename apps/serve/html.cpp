/*
 * Turns text into HTML one byte at a time; both public functions share one conversion and differ
 * only in what a line feed becomes.
 */
#include "apps/serve/html.h"

namespace vorl::serve {

namespace {

void append(std::string &out, char c, bool lineBreaks) {
    switch (c) {
        case '&':
            out += "&amp;";
            return;
        case '<':
            out += "&lt;";
            return;
        case '>':
            out += "&gt;";
            return;
        case '"':
            out += "&quot;";
            return;
        case '\'':
            out += "&#39;";
            return;
        case '\n':
            out += lineBreaks ? "<br>\n" : "\n";
            return;
        case '\t':
            out += ' ';
            return;
        default:
            break;
    }
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for control
    // characters; as unsigned they are kept.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return;
    out += c;
}

std::string convert(std::string_view text, bool lineBreaks) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (size_t i = 0; i < text.size(); ++i) {
        // A CR LF pair is one line break.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        // A CR with no LF after it gets here and is dropped as a control character, so it makes no
        // line break.
        append(out, text[i], lineBreaks);
    }
    return out;
}

}  // namespace

std::string escape(std::string_view text) { return convert(text, false); }

std::string escapeLines(std::string_view text) { return convert(text, true); }

}  // namespace vorl::serve
