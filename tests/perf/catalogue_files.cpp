/*
 * Builds catalogue text from numbered fields padded to one width, so a caller picks the record
 * count and field size and knows the file size beforehand.
 */
#include "tests/perf/catalogue_files.h"

#include <cstdio>

namespace vorl::test::perffiles {

std::string numberedCatalogue(int records, int fieldBytes) {
    std::string out;
    out.reserve(static_cast<size_t>(catalogueBytes(records, fieldBytes)));
    for (int record = 0; record < records; ++record) {
        for (int column = 0; column < kColumns; ++column) {
            char number[32];
            std::snprintf(number, sizeof number, "r%dc%d ", record, column);
            std::string field(number);
            // Pads or cuts to the exact width; record 1, column 2 is padded with 'd'.
            field.resize(static_cast<size_t>(fieldBytes), static_cast<char>('a' + (record + column) % 26));
            out += field;
            out += column + 1 < kColumns ? '$' : '\n';
        }
    }
    return out;
}

}  // namespace vorl::test::perffiles
