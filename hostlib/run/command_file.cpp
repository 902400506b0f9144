/*
 * Splits the text of a command file into commands, turning each line it refuses into an entry with
 * its reason. parseCommandFile takes one line at a time and demands the header on the first. Later
 * lines pass the length test, then firstNonText, then trimming and splitArgs, so the costlier
 * steps see only lines of limited length. A refused line does not stop the reading; a wrong header
 * or the command limit does.
 */
#include "hostlib/run/command_file.h"

#include <cstdint>
#include <cstdio>
#include <iterator>

#include "hostlib/text/i18n.h"
#include "hostlib/text/trim.h"

namespace vorl::host {

namespace {

constexpr std::string_view kHeader = "#CUPS-COMMAND";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// Must strip the same characters isBlank knows; parseCommandFile relies on it when it takes the
// first word of a trimmed line.
std::string_view trimBlanks(std::string_view s) { return trimmed(s, " \t\r\f\v"); }

// Where the first byte that is not text sits (printable ASCII, blanks and
// well-formed UTF-8 are text), or npos.
size_t firstNonText(std::string_view s) {
    size_t at = 0;
    while (at < s.size()) {
        const auto c = static_cast<uint8_t>(s[at]);
        if (c < 0x80) {
            if ((c < 0x20 && !isBlank(static_cast<char>(c))) || c == 0x7F) return at;
            ++at;
            continue;
        }
        // Lead byte: the length of the sequence and the smallest value it may
        // carry (overlong forms, surrogates and values past U+10FFFF are refused).
        size_t length = 0;
        uint32_t value = 0;
        // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so they are left out here and
        // the overlong test below needs only lengths 3 and 4.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            value = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            value = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            value = c & 0x07u;
        } else {
            return at;
        }
        // A sequence cut off by the end of the line is reported at its lead byte.
        if (at + length > s.size()) return at;
        for (size_t i = 1; i < length; ++i) {
            const auto next = static_cast<uint8_t>(s[at + i]);
            if ((next & 0xC0) != 0x80) return at;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            value = (value << 6) | (next & 0x3Fu);
        }
        // E0 80 80 has the right shape but carries 0, which is below 0x800; ED A0 80 gives 0xD800,
        // a surrogate. Both are refused.
        const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
        if (overlong || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return at;
        at += length;
    }
    return std::string_view::npos;
}

std::string where(std::string_view fileName, int line) {
    return std::string(fileName) + ":" + std::to_string(line) + ": ";
}

// A run of blanks separates words once, so no word is empty. There is no quoting: a quote mark is
// an ordinary character.
std::vector<std::string> splitArgs(std::string_view s) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < s.size()) {
        while (at < s.size() && isBlank(s[at])) ++at;
        const size_t start = at;
        while (at < s.size() && !isBlank(s[at])) ++at;
        if (at > start) words.emplace_back(s.substr(start, at - start));
    }
    return words;
}

std::string notCommandFile() { return format(_("not a command file: the first line must be %1$s"), {kHeader}); }

}  // namespace

bool sameCommandName(std::string_view name, std::string_view expected) {
    if (name.size() != expected.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        // Folds only A to Z, so the result does not depend on the locale.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(name[i]) != lower(expected[i])) return false;
    }
    return true;
}

CommandFile parseCommandFile(std::string_view text, std::string_view fileName, Error *error) {
    CommandFile file;
    size_t at = 0;
    int line = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        // A last line without a line feed is still read; a line feed at the very end starts no
        // further line.
        const size_t next = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view content = text.substr(at, (end == std::string_view::npos ? text.size() : end) - at);
        at = next;
        ++line;
        // The '\r' of a CRLF line end goes before the length test, so it does not count toward the
        // limit.
        if (!content.empty() && content.back() == '\r') content.remove_suffix(1);

        if (line == 1) {
            if (content.size() > kCommandLineLimit || trimBlanks(content) != kHeader) {
                fail(error, ErrorKind::input, where(fileName, 1) + notCommandFile());
                return file;
            }
            file.isCommandFile = true;
            continue;
        }
        FileCommand command;
        command.line = line;
        if (content.size() > kCommandLineLimit) {
            command.error = where(fileName, line) +
                            format(_("line longer than %1$s bytes; not run"), {std::to_string(kCommandLineLimit)});
        } else if (const size_t bad = firstNonText(content); bad != std::string_view::npos) {
            char hex[8];
            // The cast through uint8_t keeps a negative char from being widened: byte 0xFF prints
            // as 0xFF and not as 0xFFFFFFFF, which would not fit in hex.
            std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(static_cast<uint8_t>(content[bad])));
            command.error = where(fileName, line) +
                            format(_("byte %1$s at column %2$s is not text; not run"), {hex, std::to_string(bad + 1)});
        } else {
            const std::string_view trimmed = trimBlanks(content);
            // Comments and blank lines do not use up the command limit. They get here only after
            // the tests above, so a comment with a byte that is not text is refused like a
            // command.
            if (trimmed.empty() || trimmed.front() == '#') continue;
            std::vector<std::string> words = splitArgs(trimmed);
            // There is at least one word, because the trimmed line is not empty.
            command.name = std::move(words.front());
            command.args.assign(std::make_move_iterator(words.begin() + 1), std::make_move_iterator(words.end()));
        }
        // Refused lines count too: a file of a million bad lines is not a
        // million messages.
        if (file.commands.size() == kCommandFileCommandLimit) {
            file.commands.push_back(
                {line,
                 {},
                 {},
                 where(fileName, line) + format(_("more than %1$s commands; this one and the rest are not run"),
                                                {std::to_string(kCommandFileCommandLimit)})});
            break;
        }
        file.commands.push_back(std::move(command));
    }
    if (!file.isCommandFile) {
        fail(error, ErrorKind::input, where(fileName, 1) + notCommandFile());
    }
    return file;
}

}  // namespace vorl::host
