/*
 * Keeps the table of page languages and looks entries up by column. The table lives as long as the
 * program, so the returned span and references stay valid.
 */
#include "apps/serve/page_language.h"

namespace vorl::serve {

namespace {

// The columns of Portuguese and Chinese are Brazilian and Simplified.
constexpr PageLanguage kPageLanguages[] = {
    {0, "en", "English"},    {1, "de", "Deutsch"},        {2, "fr", "Français"},
    {3, "it", "Italiano"},   {4, "es", "Español"},        {5, "pt-BR", "Português (Brasil)"},
    {6, "nl", "Nederlands"}, {7, "sv", "Svenska"},        {8, "pl", "Polski"},
    {9, "ja", "日本語"},     {10, "zh-Hans", "简体中文"}, {11, "ko", "한국어"},
};

}  // namespace

std::span<const PageLanguage> pageLanguages() { return kPageLanguages; }

const PageLanguage &pageLanguage(int32_t column) {
    for (const PageLanguage &language : kPageLanguages) {
        if (language.column == column) return language;
    }
    // The fallback is the first row, so English must stay first.
    return kPageLanguages[0];
}

}  // namespace vorl::serve
