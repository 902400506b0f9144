// A reference reading of the catalogue format, written from its description
// and kept apart from the plug-in's loader, so the fuzzer can compare the two.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vorl::fuzz::model {

struct CatalogueEntry {
    std::string key;
    std::string text;
};

// Appends to table the entries one load of bytes adds for language, up to
// 100 entries in all.
void loadCatalogue(std::span<const uint8_t> bytes, int32_t language, std::vector<CatalogueEntry> &table);

}  // namespace vorl::fuzz::model
