// The checks of the file's bytes, lines and fields.
#include <algorithm>
#include <string_view>

#include "apps/vorl/tools/catalogue_format.h"
#include "apps/vorl/tools/check_context.h"
#include "hostlib/text/visible_text.h"

namespace vorl::tools {

namespace {

bool startsWith(std::span<const uint8_t> bytes, std::initializer_list<uint8_t> mark) {
    return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
}

// Valid only for offsets within the line, since offset and column grow together: column 1 plus 3
// bytes is column 4.
Position positionInLine(const ScannedLine &line, size_t offsetInLine) {
    return {line.start.offset + offsetInLine, line.start.line, line.start.column + offsetInLine};
}

std::string plural(size_t count, const char *one, const char *many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

void checkMarks(const CheckContext &context, std::span<const uint8_t> bytes) {
    if (startsWith(bytes, {0xEF, 0xBB, 0xBF})) {
        context.report(Severity::Error, {},
                       "the file starts with a UTF-8 byte-order mark; the loader reads it as "
                       "part of the first key, which then matches no text");
    } else if (startsWith(bytes, {0xFF, 0xFE}) || startsWith(bytes, {0xFE, 0xFF})) {
        context.report(Severity::Error, {},
                       "the file starts with a UTF-16 byte-order mark; save it as UTF-8 "
                       "without a byte-order mark");
    }
}

// A NUL ends a field like "$": a file of 16-bit units falls apart.
bool checkNul(const CheckContext &context, std::span<const uint8_t> bytes) {
    const size_t nuls = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), uint8_t{0}));
    if (nuls == 0) return true;
    // The result is dereferenced without a test against the end. That rests on the count above
    // being nonzero and on the scan closing a field at each NUL, which leaves a field with
    // delimiter 0 to find.
    const ScannedField &first = *std::find_if(context.scan.fields.begin(), context.scan.fields.end(),
                                              [](const ScannedField &field) { return field.delimiter == 0; });
    // Moves from the field's start to the NUL itself. The column can simply be added to, because a
    // line feed also ends a field and so no field spans two lines.
    Position at = first.start;
    at.offset += first.length;
    at.column += first.length;
    context.report(Severity::Error, at,
                   "NUL byte (" + plural(nuls, "NUL byte", "NUL bytes") +
                       " in the file): the loader ends a field at every NUL, so a file stored in 16-bit units (UTF-16) "
                       "falls apart into one-byte fields; save it as UTF-8. The records were not checked");
    // False makes checkLayout stop here and checkCatalogue skip the records.
    return false;
}

void checkLineEnds(const CheckContext &context, std::span<const uint8_t> bytes) {
    const ScannedLine *first = nullptr;
    size_t count = 0;
    for (const ScannedLine &line : context.scan.lines) {
        // The length excludes the line feed, so the last counted byte is the one before it.
        // Testing for a length above 0 first keeps the subtraction from wrapping on an empty line.
        if (line.terminated && line.length > 0 && bytes[line.start.offset + line.length - 1] == '\r') {
            if (first == nullptr) first = &line;
            ++count;
        }
    }
    if (first == nullptr) return;
    // One diagnostic stands for all such lines: it points at the first carriage return and gives
    // the count.
    context.report(Severity::Error, positionInLine(*first, first->length - 1),
                   "line ends with CR LF (" + plural(count, "line", "lines") +
                       " in the file): the loader keeps the carriage return at the end of the line's last "
                       "field, so translations in column 11 end in it; save the file with LF line ends");
}

// Every line should be one record; a line of another count moves every later
// field to another column.
void checkFieldCounts(const CheckContext &context) {
    const auto &lines = context.scan.lines;
    size_t fieldsBefore = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const ScannedLine &line = lines[i];
        // Must be read before this line's fields are added, as it describes how the line begins.
        const bool wasShifted = fieldsBefore % kFieldsPerRecord != 0;
        fieldsBefore += line.fields;
        const size_t shift = fieldsBefore % kFieldsPerRecord;
        const bool hasNext = i + 1 < lines.size();
        // A line of 12 fields is not reported even while the columns are shifted, so one wrong
        // line does not produce an error for each line after it.
        if (line.fields != kFieldsPerRecord) {
            std::string message;
            Position at = positionInLine(line, line.length);
            if (line.terminated && line.length == 0) {
                message = "empty line: the loader reads it as one more field";
            } else if (line.fields > kFieldsPerRecord) {
                message = "line holds " + plural(line.fields, "field", "fields") +
                          " where a record has 12; the "
                          "fields after the twelfth are read as the next record";
                // Index of the thirteenth field, the first one too many. The line's count includes
                // dropped text at the end of the file, which has no entry in scan.fields, so the
                // index may lie past the end; the position then comes from trailing.
                const size_t extra = line.firstField + kFieldsPerRecord;
                if (extra < context.scan.fields.size() && context.scan.fields[extra].start.line == line.start.line) {
                    at = context.scan.fields[extra].start;
                } else if (context.scan.trailing) {
                    at = *context.scan.trailing;
                }
            } else {
                message = "line holds " + plural(line.fields, "field", "fields") +
                          " where a record has 12; the "
                          "loader fills the record with the fields that follow";
            }
            // A line of 24 fields is still an error but shifts nothing, since the remainder stays
            // 0.
            if (hasNext && shift != 0) {
                message += "; from line " + std::to_string(line.start.line + 1) +
                           " on, the columns are shifted (its "
                           "first field is read as column " +
                           std::to_string(shift) + ")";
            }
            context.report(Severity::Error, at, message);
        }
        if (wasShifted && shift == 0 && hasNext) {
            context.report(Severity::Note, lines[i + 1].start, "the fields line up with the columns again from here");
        }
    }
}

// A text reaches the terminal: a control character in it would be a command
// to the terminal (an OSC sequence can set the window title or the
// clipboard, a carriage return overwrite a label). The host shows such bytes
// as escapes, so they never do what a translator meant either way.
void checkTextBytes(const CheckContext &context, const ScannedField &field) {
    const std::string_view taken = field.taken;
    for (size_t at = 0; at < taken.size();) {
        // The carriage return of a CR LF line end has its own diagnostic.
        if (at + 1 == taken.size() && taken[at] == '\r' && field.delimiter == '\n') return;
        // A length of 0 marks bytes that are not UTF-8. That case returns below, so the loop
        // always moves forward.
        const size_t length = host::utf8SequenceLength(taken.substr(at));
        const auto byte = static_cast<uint8_t>(taken[at]);
        // U+0080 to U+009F are control characters too, encoded as 0xC2 followed by 0x80 to 0x9F.
        // The length test comes first so that the second byte is known to exist.
        const bool c1 = length == 2 && byte == 0xC2 && static_cast<uint8_t>(taken[at + 1]) < 0xA0;
        if (length == 0 || c1 || (length == 1 && (byte < 0x20 || byte == 0x7F))) {
            Position where = field.start;
            where.offset += at;
            where.column += at;
            // An invalid byte has length 0, so one byte is taken to have something to show.
            const std::string shown = host::visibleText(taken.substr(at, length == 0 ? 1 : length));
            context.report(Severity::Error, where,
                           length == 0 ? "byte " + shown +
                                             " is not UTF-8: the program shows U+FFFD in its place; save the file "
                                             "as UTF-8"
                                       : "control character " + shown +
                                             " in a text: the program shows it as the escape it is here, never as a "
                                             "command to the terminal; line breaks are written \\n");
            // Reports the first bad byte of a field and leaves the rest, which keeps a field in
            // another encoding from flooding the list.
            return;
        }
        at += length;
    }
}

void checkFields(const CheckContext &context) {
    for (const ScannedField &field : context.scan.fields) {
        // Compares the full length, because taken is already cut to the limit and could not reveal
        // the excess.
        if (field.length > kMaxFieldBytes) {
            context.report(Severity::Error, field.start,
                           "field of " + std::to_string(field.length) + " bytes: the loader keeps the first " +
                               std::to_string(kMaxFieldBytes) + " and drops the rest");
        }
        checkTextBytes(context, field);
        const std::string_view taken = field.taken;
        for (size_t at = 0; at < taken.size(); ++at) {
            if (taken[at] != '\\') continue;
            const size_t length = escapeLength(taken.substr(at));
            if (length > 0) {
                // The loop's own increment adds the last step, so the next byte looked at is the
                // one after the escape.
                at += length - 1;
                continue;
            }
            Position where = field.start;
            where.offset += at;
            where.column += at;
            // Only the first backslash is judged here. In two backslashes followed by n, the first
            // gets the warning and the second then forms a valid \n with the letter.
            const std::string sequence = at + 1 < taken.size() ? quoteForMessage(taken.substr(at, 2)) + " is"
                                                               : "a backslash at the end of a field is";
            context.report(Severity::Warning, where,
                           sequence +
                               " not an escape: the backslash stays as it is (the escapes are \\n, \\r, "
                               "\\r\\n and \\\"; there is none for a backslash)");
        }
    }
}

void checkTrailing(const CheckContext &context) {
    if (!context.scan.trailing) return;
    context.report(Severity::Error, *context.scan.trailing,
                   "text after the last delimiter (" + plural(context.scan.trailingLength, "byte", "bytes") +
                       "): the loader drops it; end the last line with a line feed");
}

}  // namespace

// The order matters: checkMarks runs before checkNul, so a UTF-16 mark is still reported when NUL
// bytes end the checks early. True means that the records can be read, not that the layout had no
// errors; checkCatalogue counts those itself.
bool checkLayout(const CheckContext &context, std::span<const uint8_t> bytes) {
    checkMarks(context, bytes);
    if (!checkNul(context, bytes)) return false;
    checkLineEnds(context, bytes);
    checkFieldCounts(context);
    checkFields(context);
    checkTrailing(context);
    return true;
}

}  // namespace vorl::tools
