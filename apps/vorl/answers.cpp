/*
 * Turns an answer given as text into a Choice for one wizard page, and a Choice back into words.
 * resolveAnswer splits the text into items and passes each to a matcher for buttons, radio buttons
 * or pickers. The button, radio and picker-key matchers share pick, which takes a number counted
 * from 1 or a label and gives an index counted from 0. A matcher that finds nothing returns
 * nullopt, and the reason goes to the error with the possible answers listed. Nothing is kept
 * between calls; the result builds up in the caller's Choice.
 */
#include "apps/vorl/answers.h"

#include <algorithm>
#include <charconv>

#include "hostlib/text/i18n.h"
#include "hostlib/text/labels.h"
#include "hostlib/text/visible_text.h"
#include "hostlib/text/trim.h"

namespace vorl::app {

namespace {

// A page may leave a label null; the empty string stands in, because a string_view or std::string
// must not be built from a null pointer.
const char *text(const char *label) { return label != nullptr ? label : ""; }

// A label or what was typed, quoted for a message: never a terminal command.
std::string quoted(std::string_view label) { return "\"" + host::visibleText(label) + "\""; }
// The same for a translated pattern that quotes it in its own language's marks.
std::string visible(std::string_view label) { return host::visibleText(label); }

using host::ErrorKind;
using host::sameLabel;

// Accepts a value only when the whole of it is an int32_t: "12" gives 12, while "12a", " 12",
// "+12" and a number too large for the type give nullopt. Callers trim first, as from_chars skips
// no blanks.
std::optional<int32_t> number(std::string_view value) {
    int32_t n = 0;
    const auto [rest, error] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (error != std::errc{} || rest != value.data() + value.size() || value.empty()) return std::nullopt;
    return n;
}

// A list of labels as "1 "A", 2 "B"" (only those at the given indexes, when given).
template <typename Label>
std::string numbered(int32_t count, Label label, const std::vector<size_t> *only = nullptr) {
    // The number shown is the place in the full list even when only some labels are listed, so it
    // can be typed back: candidates 0 and 2 give 1 "A" or 3 "C".
    std::string out;
    for (int32_t i = 0; i < count; ++i) {
        if (only != nullptr && std::find(only->begin(), only->end(), static_cast<size_t>(i)) == only->end()) continue;
        // TRANSLATORS: between two labels a word could start: 1 "All Colors" or 2 "All except Black".
        if (!out.empty()) out += only != nullptr ? _(" or ") : ", ";
        out += std::to_string(i + 1) + " " + quoted(text(label(i)));
    }
    return out;
}

// Either index is set, or candidates may say why it is not; both stay empty when nothing fits.
struct Picked {
    std::optional<int32_t> index;
    std::vector<size_t> candidates;  // labels that wanted starts, when it names none of them alone
};

// An index by number from 1 or by label (or the start of one label).
template <typename Label>
Picked pick(int32_t count, Label label, std::string_view wanted) {
    wanted = trim(wanted);
    Picked picked;
    // A number is tried before the labels, so "2" means the second entry even if another entry is
    // labelled "2". With three entries "3" gives index 2, and "0" or "4" gives neither index nor
    // candidates, without a look at the labels.
    if (const std::optional<int32_t> n = number(wanted)) {
        if (*n >= 1 && *n <= count) picked.index = *n - 1;
        return picked;
    }
    // Null labels go in as empty strings rather than being skipped, which keeps positions here
    // equal to indexes on the page.
    std::vector<std::string_view> labels;
    for (int32_t i = 0; i < count; ++i) labels.emplace_back(text(label(i)));
    if (const std::optional<size_t> index = host::matchLabel(labels, wanted, &picked.candidates))
        picked.index = static_cast<int32_t>(*index);
    return picked;
}

// "no button "x"; the buttons are ..." (noneOf, translated) or ""a" could be 1 "All Colors" or 2 "All except
// Black"".
template <typename Label>
std::string misfit(const char *noneOf, int32_t count, Label label, std::string_view wanted, const Picked &picked) {
    // Candidates mean the text was ambiguous, so only those are listed; otherwise the full list
    // follows the caller's noneOf pattern.
    if (!picked.candidates.empty()) {
        return host::format(_("\"%1$s\" could be %2$s; type more of the label"),
                            {visible(trim(wanted)), numbered(count, label, &picked.candidates)});
    }
    return host::format(noneOf, {visible(trim(wanted)), numbered(count, label)});
}

std::string pickerChoices(const Parameter &page) {
    std::string out;
    for (int32_t i = 0; i < page.pickerCount; ++i) {
        if (i > 0) out += ", ";
        out += host::format(_("\"%1$s\" (or %2$s)"), {visible(text(page.pickers[i].label)), std::to_string(i + 1)});
    }
    return out;
}

// Only the index is passed on, so a key that starts several picker labels gives nullopt just like
// an unknown one.
std::optional<int32_t> matchPicker(const Parameter &page, std::string_view key) {
    return pick(
               page.pickerCount, [&](int32_t i) { return page.pickers[i].label; }, key)
        .index;
}

bool isQuit(std::string_view text) {
    text = trim(text);
    return sameLabel(text, "q") || sameLabel(text, "quit");
}

}  // namespace

std::string_view trim(std::string_view value) { return host::trimmed(value, " \t\r\n"); }

std::string buttonChoices(const Parameter &page) {
    return numbered(page.buttonCount, [&](int32_t i) { return page.buttons[i].label; });
}

// Goes by the status a button returns, not its label, so it works whatever the button is called.
// Buttons without a status are passed over and the first match wins.
std::optional<int32_t> cancelButton(const Parameter &page) {
    for (int32_t i = 0; i < page.buttonCount; ++i) {
        if (page.buttons[i].status != nullptr && *page.buttons[i].status == STATUS_CANCEL) return i;
    }
    return std::nullopt;
}

bool isQuitAnswer(std::string_view text) { return isQuit(text); }

std::optional<int32_t> matchButton(const Parameter &page, std::string_view wanted, host::Error *error) {
    // The quit words come before the labels: "q" means the Cancel button even where another label
    // starts with q, and is an error on a page without one.
    if (isQuit(wanted)) {
        const std::optional<int32_t> cancel = cancelButton(page);
        if (!cancel)
            host::fail(error, ErrorKind::usage,
                       host::format(_("this page has no Cancel button; its buttons are %1$s"), {buttonChoices(page)}));
        return cancel;
    }
    const auto label = [&](int32_t i) { return page.buttons[i].label; };
    const Picked picked = pick(page.buttonCount, label, wanted);
    if (!picked.index)
        host::fail(error, ErrorKind::usage,
                   misfit(_("no button \"%1$s\"; the buttons are %2$s"), page.buttonCount, label, wanted, picked));
    return picked.index;
}

std::optional<int32_t> matchRadio(const Parameter &page, std::string_view wanted, host::Error *error) {
    // Answered separately because the usual message would end in an empty list.
    if (page.radioButtonCount <= 0) {
        host::fail(error, ErrorKind::usage, _("this page has no radio buttons"));
        return std::nullopt;
    }
    const auto label = [&](int32_t i) { return page.radioButtons[i].label; };
    const Picked picked = pick(page.radioButtonCount, label, wanted);
    if (!picked.index) {
        host::fail(error, ErrorKind::usage,
                   misfit(_("no radio button \"%1$s\"; the radio buttons are %2$s"), page.radioButtonCount, label,
                          wanted, picked));
    }
    return picked.index;
}

// Returns the value as typed, counted from 1, unlike the indexes from the other matchers. Only
// numbers are accepted here, not labels.
std::optional<int32_t> matchPickerValue(const Picker &picker, std::string_view wanted, host::Error *error) {
    const std::optional<int32_t> value = number(trim(wanted));
    if (value && *value >= 1 && *value <= picker.choiceCount) return value;
    host::fail(error, ErrorKind::usage,
               host::format(_("picker \"%1$s\" takes a number from 1 to %2$s, not \"%3$s\""),
                            {visible(text(picker.label)), std::to_string(picker.choiceCount), visible(trim(wanted))}));
    return std::nullopt;
}

// Items are separated by ";", as in "radio=2; Paper=1; OK", and applied from left to right, so a
// later item overrides an earlier one of the same kind. What the answer leaves out keeps the value
// already in choice, and an empty answer changes nothing. On failure the items before the bad one
// have already been written, so choice should be used only after true.
bool resolveAnswer(const Parameter &page, std::string_view answer, Choice *choice, host::Error *error) {
    answer = trim(answer);
    // "-" alone: take the page as it is.
    if (answer == "-") return true;
    while (!answer.empty()) {
        const size_t end = answer.find(';');
        const std::string_view item = trim(answer.substr(0, end));
        answer = end == std::string_view::npos ? std::string_view() : answer.substr(end + 1);
        if (item.empty()) continue;
        // The first "=" decides: without one the item is a button. A button whose label contains
        // "=" or ";" therefore has to be given by number.
        const size_t equals = item.find('=');
        if (equals == std::string_view::npos) {
            const std::optional<int32_t> button = matchButton(page, item, error);
            if (!button) return false;
            choice->button = *button;
            continue;
        }
        const std::string_view key = trim(item.substr(0, equals));
        const std::string_view value = item.substr(equals + 1);
        // The word radio is taken before picker labels, so a picker with that label is reached by
        // its number.
        if (sameLabel(key, "radio")) {
            const std::optional<int32_t> radio = matchRadio(page, value, error);
            if (!radio) return false;
            choice->radio = *radio;
            continue;
        }
        const std::optional<int32_t> picker = matchPicker(page, key);
        if (!picker) {
            host::fail(error, ErrorKind::usage,
                       page.pickerCount > 0 ? host::format(_("no picker \"%1$s\"; the pickers are %2$s"),
                                                           {visible(key), pickerChoices(page)})
                                            : host::format(_("\"%1$s\": this page has no pickers"), {visible(item)}));
            return false;
        }
        const std::optional<int32_t> picked = matchPickerValue(page.pickers[*picker], value, error);
        if (!picked) return false;
        // The caller must have sized choice->pickers for the page beforehand; this index is not
        // checked against it.
        choice->pickers[static_cast<size_t>(*picker)] = *picked;
    }
    return true;
}

std::string describeChoice(const Parameter &page, const Choice &choice) {
    std::string out;
    // A radio index outside the page is left out silently, whereas a button outside it is reported
    // below.
    if (page.radioButtonCount > 0 && choice.radio >= 0 && choice.radio < page.radioButtonCount) {
        out += host::format(_("radio \"%1$s\""), {visible(text(page.radioButtons[choice.radio].label))}) + ", ";
    }
    // Stops at the shorter of the page's pickers and the choice's values, so a choice made for
    // another page is not read past its end.
    for (int32_t i = 0; i < page.pickerCount && static_cast<size_t>(i) < choice.pickers.size(); ++i) {
        out +=
            quoted(text(page.pickers[i].label)) + "=" + std::to_string(choice.pickers[static_cast<size_t>(i)]) + ", ";
    }
    if (choice.button >= 0 && choice.button < page.buttonCount) {
        out += host::format(_("button \"%1$s\""), {visible(text(page.buttons[choice.button].label))});
    } else {
        // Shown counted from 1 like the numbers a person types: index 4 on a page with three
        // buttons reads as button 5. One of the two branches always runs, which is why the parts
        // above can end in a comma.
        out += host::format(_("button %1$s (not on this page)"), {std::to_string(choice.button + 1)});
    }
    return out;
}

}  // namespace vorl::app
