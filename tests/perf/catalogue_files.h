// Catalogue files built in memory for the allocation tests and the
// benchmarks: records of twelve fields joined by "$" and ended by a line feed.
#pragma once

#include <cstdint>
#include <string>

namespace vorl::test::perffiles {

inline constexpr int kColumns = 12;
inline constexpr int kFieldMax = 2047;
inline constexpr int kTableCapacity = 100;

// records records of twelve fields of fieldBytes bytes each. Every field
// starts with its record and column number, so no two keys are equal and no
// key equals a built-in text; the rest is filler without delimiters or
// backslashes.
std::string numberedCatalogue(int records, int fieldBytes);

// The file size of numberedCatalogue(records, fieldBytes).
constexpr int64_t catalogueBytes(int records, int fieldBytes) {
    return static_cast<int64_t>(records) * kColumns * (fieldBytes + 1);
}

}  // namespace vorl::test::perffiles
