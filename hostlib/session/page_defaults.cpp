/*
 * Keeps, in one map for the process, the button and radio button each page record held when first
 * met, and builds a page's starting choice from them and its pickers' defaults. The first call for
 * a page must come before anything writes to it.
 */
#include "hostlib/session/page_defaults.h"

#include <map>
#include <mutex>

namespace vorl::host {

namespace {

struct Remembered {
    int32_t button;
    int32_t radio;
};

// By record: the plug-in's pages are static records that keep their
// addresses until the process ends.
std::mutex guard;
std::map<const Parameter *, Remembered> &remembered() {
    static std::map<const Parameter *, Remembered> pages;
    return pages;
}

Remembered remember(const Parameter &page) {
    const std::lock_guard<std::mutex> lock(guard);
    // try_emplace leaves an existing entry alone, so a later call cannot replace the first values.
    return remembered().try_emplace(&page, Remembered{page.selectedButton, page.selectedRadioButton}).first->second;
}

}  // namespace

void rememberPageDefaults(const Parameter &page) { remember(page); }

Choice pageDefaults(const Parameter &page) {
    const Remembered first = remember(page);
    Choice choice;
    choice.button = first.button;
    choice.radio = first.radio;
    for (int32_t i = 0; page.pickers != nullptr && i < page.pickerCount; ++i)
        choice.pickers.push_back(page.pickers[i].defaultValue);
    return choice;
}

void startAtDefaults(Parameter &page) { applyChoice(page, pageDefaults(page)); }

}  // namespace vorl::host
