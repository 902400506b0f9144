#include "answers.h"

#include <charconv>

#include "i18n.h"
#include "labels.h"

namespace vorl::app {

namespace {

const char *text(const char *label) { return label != nullptr ? label : ""; }

using host::ErrorKind;
using host::sameLabel;

std::optional<int32_t> number(std::string_view value) {
    int32_t n = 0;
    const auto [rest, error] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (error != std::errc{} || rest != value.data() + value.size() || value.empty()) return std::nullopt;
    return n;
}

// A list of labels as "1 "A", 2 "B"".
template <typename Label>
std::string numbered(int32_t count, Label label) {
    std::string out;
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0) out += ", ";
        out += std::to_string(i + 1) + " \"" + text(label(i)) + "\"";
    }
    return out;
}

// An index by number from 1 or by label; nullopt when neither matches.
template <typename Label>
std::optional<int32_t> pick(int32_t count, Label label, std::string_view wanted) {
    wanted = trim(wanted);
    if (const std::optional<int32_t> n = number(wanted)) {
        if (*n >= 1 && *n <= count) return *n - 1;
        return std::nullopt;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (sameLabel(trim(text(label(i))), wanted)) return i;
    }
    return std::nullopt;
}

std::string pickerChoices(const Parameter &page) {
    std::string out;
    for (int32_t i = 0; i < page.pickerCount; ++i) {
        if (i > 0) out += ", ";
        out += host::format(_("\"%1$s\" (or %2$s)"), {text(page.pickers[i].label), std::to_string(i + 1)});
    }
    return out;
}

std::optional<int32_t> matchPicker(const Parameter &page, std::string_view key) {
    return pick(
        page.pickerCount, [&](int32_t i) { return page.pickers[i].label; }, key);
}

}  // namespace

std::string_view trim(std::string_view value) {
    const size_t first = value.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const size_t last = value.find_last_not_of(" \t\r\n");
    return value.substr(first, last - first + 1);
}

std::string buttonChoices(const Parameter &page) {
    return numbered(page.buttonCount, [&](int32_t i) { return page.buttons[i].label; });
}

std::string radioChoices(const Parameter &page) {
    return numbered(page.radioButtonCount, [&](int32_t i) { return page.radioButtons[i].label; });
}

std::optional<int32_t> matchButton(const Parameter &page, std::string_view wanted, host::Error *error) {
    const std::optional<int32_t> index = pick(
        page.buttonCount, [&](int32_t i) { return page.buttons[i].label; }, wanted);
    if (!index)
        host::fail(error, ErrorKind::usage,
                   host::format(_("no button \"%1$s\"; the buttons are %2$s"), {trim(wanted), buttonChoices(page)}));
    return index;
}

std::optional<int32_t> matchRadio(const Parameter &page, std::string_view wanted, host::Error *error) {
    if (page.radioButtonCount <= 0) {
        host::fail(error, ErrorKind::usage, _("this page has no radio buttons"));
        return std::nullopt;
    }
    const std::optional<int32_t> index = pick(
        page.radioButtonCount, [&](int32_t i) { return page.radioButtons[i].label; }, wanted);
    if (!index) {
        host::fail(error, ErrorKind::usage,
                   host::format(_("no radio button \"%1$s\"; the radio buttons are %2$s"),
                                {trim(wanted), radioChoices(page)}));
    }
    return index;
}

std::optional<int32_t> matchPickerValue(const Picker &picker, std::string_view wanted, host::Error *error) {
    const std::optional<int32_t> value = number(trim(wanted));
    if (value && *value >= 1 && *value <= picker.choiceCount) return value;
    host::fail(error, ErrorKind::usage,
               host::format(_("picker \"%1$s\" takes a number from 1 to %2$s, not \"%3$s\""),
                            {text(picker.label), std::to_string(picker.choiceCount), trim(wanted)}));
    return std::nullopt;
}

bool resolveAnswer(const Parameter &page, std::string_view answer, Choice *choice, host::Error *error) {
    answer = trim(answer);
    // "-" alone: take the page as it is.
    if (answer == "-") return true;
    while (!answer.empty()) {
        const size_t end = answer.find(';');
        const std::string_view item = trim(answer.substr(0, end));
        answer = end == std::string_view::npos ? std::string_view() : answer.substr(end + 1);
        if (item.empty()) continue;
        const size_t equals = item.find('=');
        if (equals == std::string_view::npos) {
            const std::optional<int32_t> button = matchButton(page, item, error);
            if (!button) return false;
            choice->button = *button;
            continue;
        }
        const std::string_view key = trim(item.substr(0, equals));
        const std::string_view value = item.substr(equals + 1);
        if (sameLabel(key, "radio")) {
            const std::optional<int32_t> radio = matchRadio(page, value, error);
            if (!radio) return false;
            choice->radio = *radio;
            continue;
        }
        const std::optional<int32_t> picker = matchPicker(page, key);
        if (!picker) {
            host::fail(error, ErrorKind::usage,
                       page.pickerCount > 0
                           ? host::format(_("no picker \"%1$s\"; the pickers are %2$s"), {key, pickerChoices(page)})
                           : host::format(_("\"%1$s\": this page has no pickers"), {item}));
            return false;
        }
        const std::optional<int32_t> picked = matchPickerValue(page.pickers[*picker], value, error);
        if (!picked) return false;
        choice->pickers[static_cast<size_t>(*picker)] = *picked;
    }
    return true;
}

std::string describeChoice(const Parameter &page, const Choice &choice) {
    std::string out;
    if (page.radioButtonCount > 0 && choice.radio >= 0 && choice.radio < page.radioButtonCount) {
        out += host::format(_("radio \"%1$s\""), {text(page.radioButtons[choice.radio].label)}) + ", ";
    }
    for (int32_t i = 0; i < page.pickerCount && static_cast<size_t>(i) < choice.pickers.size(); ++i) {
        out += "\"" + std::string(text(page.pickers[i].label)) +
               "\"=" + std::to_string(choice.pickers[static_cast<size_t>(i)]) + ", ";
    }
    if (choice.button >= 0 && choice.button < page.buttonCount) {
        out += host::format(_("button \"%1$s\""), {text(page.buttons[choice.button].label)});
    } else {
        out += host::format(_("button %1$s (not on this page)"), {std::to_string(choice.button + 1)});
    }
    return out;
}

}  // namespace vorl::app
