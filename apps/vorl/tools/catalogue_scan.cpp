/*
 * Walks the bytes once, closing a field at each delimiter and a line at each line feed, so both
 * lists come out in file order and a line's firstField points into the shared field list. Text
 * after the last delimiter becomes no field; only its position and length are kept.
 */
#include "apps/vorl/tools/catalogue_scan.h"

#include "apps/vorl/tools/catalogue_format.h"

namespace vorl::tools {

CatalogueScan scanCatalogue(std::span<const uint8_t> bytes) {
    CatalogueScan scan;
    Position at;               // the byte being read
    Position fieldStart = at;  // where the current field began
    ScannedLine line;          // the line being read
    line.start = at;
    for (const uint8_t byte : bytes) {
        if (isDelimiter(byte)) {
            ScannedField field;
            field.start = fieldStart;
            field.length = at.offset - fieldStart.offset;
            const auto *first = reinterpret_cast<const char *>(bytes.data() + fieldStart.offset);
            field.taken.assign(first, field.length < kMaxFieldBytes ? field.length : kMaxFieldBytes);
            field.text = unescapeField(field.taken);
            field.delimiter = byte;
            scan.fields.push_back(std::move(field));
            ++line.fields;
        }
        ++at.offset;
        ++at.column;
        if (byte == '\n') {
            // at has already passed the line feed, hence the 1: "ab\n" at offset 0 gives 3 - 1 - 0
            // = 2.
            line.length = at.offset - 1 - line.start.offset;
            scan.lines.push_back(line);
            ++at.line;
            at.column = 1;
            line = ScannedLine{};
            line.start = at;
            line.firstField = scan.fields.size();
        }
        // This waits until a line feed has moved at on, so the next field starts at column 1 of
        // the new line.
        if (isDelimiter(byte)) fieldStart = at;
    }
    if (at.offset > line.start.offset) {
        // The last line has no line feed; its bytes after the last delimiter are dropped.
        line.length = at.offset - line.start.offset;
        line.terminated = false;
        if (fieldStart.offset < at.offset) {
            scan.trailing = fieldStart;
            scan.trailingLength = at.offset - fieldStart.offset;
            ++line.fields;
        }
        scan.lines.push_back(line);
    }
    return scan;
}

}  // namespace vorl::tools
