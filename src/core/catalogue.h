// Parsing of the message catalogue format, shared by the loader.
#pragma once

#include <cstdint>

namespace vorl::plugin {

inline constexpr int kCatalogueColumns = 12;
inline constexpr int32_t kCatalogueFieldMax = 2047;

constexpr bool isCatalogueDelimiter(uint8_t byte) { return byte == '$' || byte == '\n' || byte == 0; }

// Replaces the escapes \r\n, \r, \n (each a line feed) and \" (a double quote)
// in the length bytes of field, scanning left to right, and writes the text,
// NUL-terminated, to out (room for length + 1). Returns the text's length.
int32_t unescapeCatalogueField(const uint8_t *field, int32_t length, char *out);

}  // namespace vorl::plugin
