/*
 * Copies the walked pages' texts into one flat list of strings, page by page in map order.
 */
#include "tests/support/walk_fixture.h"

namespace vorl::test {

std::vector<std::string> fieldTexts(const vorl::host::WizardMap &map) {
    std::vector<std::string> texts;
    for (const auto &walked : map.pages) {
        // Refers to the plug-in's own record, so the plug-in must still be loaded.
        const Parameter &page = *walked.record;
        texts.emplace_back(page.message);
        // A zero count adds nothing; two pickers and one button give four strings, message first.
        for (int32_t i = 0; i < page.pickerCount; ++i) texts.emplace_back(page.pickers[i].label);
        for (int32_t i = 0; i < page.buttonCount; ++i) texts.emplace_back(page.buttons[i].label);
        for (int32_t i = 0; i < page.bitmapCount; ++i) texts.emplace_back(page.bitmaps[i].label);
        for (int32_t i = 0; i < page.radioButtonCount; ++i) texts.emplace_back(page.radioButtons[i].label);
    }
    return texts;
}

}  // namespace vorl::test
