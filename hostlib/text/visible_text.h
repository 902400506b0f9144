// Text that came from a file (a catalogue, a page, a label, a file name),
// made safe to show on a terminal: what would be a command to the terminal
// is shown as text instead.
#pragma once

#include <string>
#include <string_view>

namespace vorl::host {

enum class LineBreaks {
    keep,  // line feeds stay line breaks (a page's message)
    show,  // line feeds are shown as \n too (a label, a name, one line of a message)
};

// Control characters (C0, DEL and C1) become visible escapes: \e for ESC,
// \r, \t, \n (when not kept), \xHH for the other C0 and DEL, \u0080 to
// \u009f for C1; so do the bidirectional controls (U+061C, U+200E, U+200F,
// U+202A to U+202E, U+2066 to U+2069) as \u202e and the like. Bytes that are not UTF-8 (stray, cut, overlong,
// surrogate, beyond U+10FFFF) become U+FFFD, one per byte. The result is printable UTF-8 with at most line feeds, and
// unchanged when shown again.
std::string visibleText(std::string_view text, LineBreaks breaks = LineBreaks::show);

// The length of the valid UTF-8 sequence at the start of text, or 0 when it
// does not start with one (text is not empty).
size_t utf8SequenceLength(std::string_view text);

}  // namespace vorl::host
