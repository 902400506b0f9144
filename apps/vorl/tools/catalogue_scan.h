// A catalogue cut into fields exactly as the loader cuts it, with the line
// and column where each field starts, and into lines as an editor shows
// them, so that the checker can speak of both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vorl::tools {

struct Position {
    size_t offset = 0;  // bytes from the start of the file
    size_t line = 1;    // from 1
    size_t column = 1;  // bytes from the line's start, from 1
};

// A field ended by a delimiter; the loader reads nothing else.
struct ScannedField {
    Position start;
    size_t length = 0;  // bytes before the delimiter
    std::string taken;  // the first (at most 2047) of them
    std::string text;   // taken with the escapes replaced
    uint8_t delimiter = 0;
};

struct ScannedLine {
    Position start;
    size_t length = 0;       // bytes before the line feed (or the end of the file)
    size_t fields = 0;       // fields that end on the line, and dropped text at the end
    size_t firstField = 0;   // index of the first field that starts on it
    bool terminated = true;  // ended by a line feed
};

struct CatalogueScan {
    std::vector<ScannedField> fields;
    std::vector<ScannedLine> lines;
    // Bytes after the last delimiter, which the loader drops.
    std::optional<Position> trailing;
    size_t trailingLength = 0;
};

CatalogueScan scanCatalogue(std::span<const uint8_t> bytes);

}  // namespace vorl::tools
