// The languages the web wizard can run in, as its pages name them: each
// catalogue column with the tag of its pages' lang attribute and its name
// in its own language (so a person finds theirs whatever the page shows).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vorl::serve {

struct PageLanguage {
    int32_t column = 0;
    std::string_view tag;   // "de", "pt-BR", "zh-Hans"
    std::string_view name;  // "Deutsch", "日本語"
};

// Every column of hostlib/text/languages.h, in its order.
std::span<const PageLanguage> pageLanguages();

// The column's entry; English for a column not in the table.
const PageLanguage &pageLanguage(int32_t column);

}  // namespace vorl::serve
