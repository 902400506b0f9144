/*
 * Copies a page's selections out to a Choice and back, and remembers pages so they can be put
 * back. A snapshot keeps pointers to its pages, which must still exist at restore.
 */
#include "hostlib/session/choice.h"

#include <cstddef>

namespace vorl::host {

Choice currentChoice(const Parameter &page) {
    Choice choice;
    choice.button = page.selectedButton;
    choice.radio = page.selectedRadioButton;
    for (int32_t i = 0; page.pickers != nullptr && i < page.pickerCount; ++i)
        choice.pickers.push_back(page.pickers[i].value);
    return choice;
}

void applyChoice(Parameter &page, const Choice &choice) {
    page.selectedButton = choice.button;
    if (page.radioButtonCount > 0) page.selectedRadioButton = choice.radio;
    // The shorter list sets the limit: with three pickers and two values, the third keeps its own.
    for (int32_t i = 0; i < page.pickerCount && static_cast<std::size_t>(i) < choice.pickers.size(); ++i) {
        page.pickers[i].value = choice.pickers[static_cast<std::size_t>(i)];
    }
}

void ChoiceSnapshot::save(Parameter &page) {
    // Only the first save of a page counts; a later one would record values already changed.
    for (const Saved &saved : saved_) {
        if (saved.page == &page) return;
    }
    Saved saved{&page, page.selectedButton, page.selectedRadioButton, {}};
    for (int32_t i = 0; page.pickers != nullptr && i < page.pickerCount; ++i)
        saved.pickers.push_back(page.pickers[i].value);
    saved_.push_back(std::move(saved));
}

void ChoiceSnapshot::restore() const {
    // Newest first, since pages can share a picker record: if A saved 5 and B later 7, A's 5 is
    // written last.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        Parameter &page = *it->page;
        page.selectedButton = it->button;
        page.selectedRadioButton = it->radio;
        for (std::size_t i = 0; i < it->pickers.size(); ++i) page.pickers[i].value = it->pickers[i];
    }
}

}  // namespace vorl::host
