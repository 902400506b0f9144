// The catalogue file as the plug-in's loader reads it: fields ended by "$",
// line feed or NUL, twelve fields to a record (the key, then the columns
// 1 to 11), at most 2047 bytes of a field taken, and four escapes replaced
// in what was taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorl::tools {

inline constexpr size_t kFieldsPerRecord = 12;
inline constexpr size_t kTranslationColumns = kFieldsPerRecord - 1;
inline constexpr size_t kMaxFieldBytes = 2047;
inline constexpr size_t kMaxEntries = 100;  // entries a load keeps per language

inline bool isDelimiter(uint8_t byte) { return byte == '$' || byte == '\n' || byte == 0; }

// The length of the escape at the start of bytes (which begin with a
// backslash), or 0 when the backslash is not an escape and stays as it is.
size_t escapeLength(std::string_view bytes);

// The text the loader makes of a field's taken bytes.
std::string unescapeField(std::string_view taken);

// The field that the loader reads back as text, or nothing when no field
// can hold it (a "$" or NUL in it, a backslash that the escapes would eat,
// more than 2047 bytes).
std::optional<std::string> escapeField(std::string_view text);

// A text shortened to its first characters for a message, with line feeds,
// quotes and control bytes written as escapes.
std::string quoteForMessage(std::string_view text, size_t maxBytes = 40);

}  // namespace vorl::tools
