/*
 * Reads a posted form into a host::Choice, checked against the page it answers. number parses and
 * range-checks one field, and readAnswer gives up at the first bad one, so a partly valid form
 * yields no choice at all.
 */
#include "apps/serve/run_view.h"

#include <charconv>

namespace vorl::serve {

namespace {

std::optional<int32_t> number(const Fields &form, const std::string &name, int32_t low, int32_t high) {
    const auto found = form.find(name);
    if (found == form.end()) return std::nullopt;
    const std::string &value = found->second;
    int32_t parsed = 0;
    const auto [rest, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    // The whole value must be used up: "3" passes, while "3x", "+3" and an empty value do not. A
    // number too large for int32_t sets error.
    if (value.empty() || error != std::errc{} || rest != value.data() + value.size()) return std::nullopt;
    if (parsed < low || parsed > high) return std::nullopt;
    return parsed;
}

}  // namespace

std::optional<host::Choice> readAnswer(const PageView &view, const Fields &form) {
    const auto buttons = static_cast<int32_t>(view.buttons.size());
    const auto radios = static_cast<int32_t>(view.radios.size());
    host::Choice answer;
    // Buttons count from 0, and the field is required. A page without buttons gives the range 0 to
    // -1, which nothing meets.
    const std::optional<int32_t> button = number(form, "button", 0, buttons - 1);
    if (!button || view.isBlocked(*button)) return std::nullopt;
    answer.button = *button;
    answer.radio = view.radio;
    if (form.contains("radio")) {
        const std::optional<int32_t> radio = number(form, "radio", 0, radios - 1);
        if (!radio) return std::nullopt;
        answer.radio = *radio;
    }
    for (size_t i = 0; i < view.pickers.size(); ++i) {
        const std::string name = "picker" + std::to_string(i + 1);
        int32_t value = view.pickers[i].value;
        if (form.contains(name)) {
            // Pickers count from 1 in both name and value: pickers[0] is read from "picker1", and
            // with a count of 4 it takes 1 to 4.
            const std::optional<int32_t> posted = number(form, name, 1, view.pickers[i].count);
            if (!posted) return std::nullopt;
            value = *posted;
        }
        answer.pickers.push_back(value);
    }
    return answer;
}

}  // namespace vorl::serve
