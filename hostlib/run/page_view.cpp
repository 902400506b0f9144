/*
 * Copies a plug-in page's strings and numbers into a PageView that owns them, and tests a proposed
 * answer against such a copy. viewPage must run while the page's memory is valid; choiceFits reads
 * only the copy, so it can run later and without the plug-in.
 */
#include "hostlib/run/page_view.h"

namespace vorl::host {

namespace {

std::string text(const char *value) { return value != nullptr ? value : ""; }

}  // namespace

PageView viewPage(const CommandHandler &command, const Parameter &page, int step, const ImageLookup &images) {
    PageView view;
    view.commandId = command.id;
    view.commandName = text(command.name);
    view.step = step;
    view.message = text(page.message);
    for (int32_t i = 0; i < page.bitmapCount; ++i) {
        const Bitmap &bitmap = page.bitmaps[i];
        // A bitmap without a path, or a call without a lookup, still gets its entry, so the
        // captions keep the page's order.
        view.images.push_back(
            {text(bitmap.label), bitmap.path != nullptr && images ? images(bitmap.path) : std::nullopt});
    }
    for (int32_t i = 0; i < page.pickerCount; ++i) {
        const Picker &picker = page.pickers[i];
        view.pickers.push_back({text(picker.label), picker.choiceCount, picker.value});
    }
    for (int32_t i = 0; i < page.radioButtonCount; ++i) view.radios.push_back(text(page.radioButtons[i].label));
    view.radio = page.selectedRadioButton;
    for (int32_t i = 0; i < page.buttonCount; ++i) view.buttons.push_back(text(page.buttons[i].label));
    view.button = page.selectedButton;
    return view;
}

bool choiceFits(const PageView &view, const Choice &choice) {
    if (choice.button < 0 || static_cast<size_t>(choice.button) >= view.buttons.size()) return false;
    if (view.isBlocked(choice.button)) return false;
    if (!view.radios.empty() && (choice.radio < 0 || static_cast<size_t>(choice.radio) >= view.radios.size())) {
        return false;
    }
    // Equal sizes come first because the loop indexes both lists with i. Picker values count from
    // 1: with a count of 7, 1 and 7 pass, 0 and 8 fail.
    if (choice.pickers.size() != view.pickers.size()) return false;
    for (size_t i = 0; i < view.pickers.size(); ++i) {
        if (choice.pickers[i] < 1 || choice.pickers[i] > view.pickers[i].count) return false;
    }
    return true;
}

}  // namespace vorl::host
