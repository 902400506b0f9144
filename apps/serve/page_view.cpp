/*
 * Copies a command's page into a PageView and later checks a posted form against that view.
 * Choices are numbered by their position in the view, so the order viewPage stores them in is the
 * order readAnswer relies on. One bad field refuses the whole answer.
 */
#include "apps/serve/page_view.h"

#include <charconv>

namespace vorl::serve {

namespace {

std::string text(const char *value) { return value != nullptr ? value : ""; }

// Nullopt covers a missing field as well as a bad one, so callers with a default test contains
// first. The whole value must be a number: "2x" and "+2" are refused.
std::optional<int32_t> number(const Fields &form, const std::string &name, int32_t low, int32_t high) {
    const auto found = form.find(name);
    if (found == form.end()) return std::nullopt;
    const std::string &value = found->second;
    int32_t parsed = 0;
    const auto [rest, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    if (value.empty() || error != std::errc{} || rest != value.data() + value.size()) return std::nullopt;
    if (parsed < low || parsed > high) return std::nullopt;
    return parsed;
}

}  // namespace

PageView viewPage(const CommandHandler &command, const Parameter &page, int step, const ImageLookup &images) {
    PageView view;
    view.commandId = command.id;
    view.commandName = text(command.name);
    view.step = step;
    view.message = text(page.message);
    for (int32_t i = 0; i < page.bitmapCount; ++i) {
        const Bitmap &bitmap = page.bitmaps[i];
        // The lookup is called only for a bitmap that has a path; without one the label is kept
        // and the image is empty.
        view.images.push_back({text(bitmap.label), bitmap.path != nullptr ? images(bitmap.path) : std::nullopt});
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

std::optional<Answer> readAnswer(const PageView &view, const Fields &form) {
    const auto buttons = static_cast<int32_t>(view.buttons.size());
    const auto radios = static_cast<int32_t>(view.radios.size());
    Answer answer;
    // Three buttons allow 0 to 2. With none the upper bound is -1, so no value passes.
    const std::optional<int32_t> button = number(form, "button", 0, buttons - 1);
    if (!button || view.isBlocked(*button)) return std::nullopt;
    answer.button = *button;
    // The page's own selection stands when the form posts no radio field.
    answer.radio = view.radio;
    if (form.contains("radio")) {
        const std::optional<int32_t> radio = number(form, "radio", 0, radios - 1);
        if (!radio) return std::nullopt;
        answer.radio = *radio;
    }
    for (size_t i = 0; i < view.pickers.size(); ++i) {
        // Field names and picker values both count from 1: the first picker is "picker1", and with
        // 5 choices it takes 1 to 5.
        const std::string name = "picker" + std::to_string(i + 1);
        int32_t value = view.pickers[i].value;
        if (form.contains(name)) {
            const std::optional<int32_t> posted = number(form, name, 1, view.pickers[i].count);
            if (!posted) return std::nullopt;
            value = *posted;
        }
        // Added for each picker, posted or not, so the answer's values line up with the view's
        // pickers.
        answer.pickers.push_back(value);
    }
    return answer;
}

}  // namespace vorl::serve
