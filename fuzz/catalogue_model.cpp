/*
 * Cuts the bytes into fields at '$', newline or NUL, twelve to a row; column 0, unescaped, is held
 * as the key until the language's column pairs it with a text.
 */
#include "fuzz/catalogue_model.h"

namespace vorl::fuzz::model {

namespace {

constexpr size_t kCapacity = 100;
constexpr size_t kFieldMax = 2047;
constexpr int kColumns = 12;

std::string unescape(const std::string &field) {
    std::string out;
    for (size_t i = 0; i < field.size();) {
        const bool escape = field[i] == '\\' && i + 1 < field.size();
        const char next = escape ? field[i + 1] : '\0';
        // Tested before the single escapes so that the four characters \r\n give one newline, not
        // two. An unknown escape keeps its backslash.
        if (next == 'r' && field.compare(i, 4, "\\r\\n") == 0) {
            out += '\n';
            i += 4;
        } else if (next == 'r' || next == 'n') {
            out += '\n';
            i += 2;
        } else if (next == '"') {
            out += '"';
            i += 2;
        } else {
            out += field[i];
            i += 1;
        }
    }
    return out;
}

}  // namespace

void loadCatalogue(std::span<const uint8_t> bytes, int32_t language, std::vector<CatalogueEntry> &table) {
    if (table.size() >= kCapacity) return;
    std::string field;
    std::string key;
    long fieldNumber = 0;
    for (const uint8_t byte : bytes) {
        if (byte != '$' && byte != '\n' && byte != 0) {
            if (field.size() < kFieldMax) field += static_cast<char>(byte);
            continue;
        }
        const long column = fieldNumber % kColumns;
        // Column 0 is tested first, so language 0 adds nothing, nor does one outside 1..11.
        if (column == 0) {
            key = unescape(field);
        } else if (column == language) {
            table.push_back({key, unescape(field)});
            if (table.size() == kCapacity) return;
        }
        // Empty fields count too, or later columns would shift; a last field without a terminator
        // is dropped.
        ++fieldNumber;
        field.clear();
    }
}

}  // namespace vorl::fuzz::model
