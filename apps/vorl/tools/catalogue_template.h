// The catalogue template: one record per text, the key written so that the
// loader reads it back byte for byte, and eleven empty translation columns.
#pragma once

#include <string>
#include <vector>

namespace vorl::tools {

struct CatalogueTemplate {
    std::string catalogue;                // the file's bytes
    std::vector<std::string> unwritable;  // texts no key can hold, left out
};

// texts in the order the records should have; repeats are written once.
CatalogueTemplate makeTemplate(const std::vector<std::string> &texts);

}  // namespace vorl::tools
