// The one way a page runs its clicked button: a static table with a row per
// button index says what is checked, what is sent and which page comes next.
#pragma once

#include <cstdint>
#include <span>

#include "vorl.h"

namespace vorl::plugin {

// The element count of a static record array, as the boundary's 32-bit count.
template <typename T, size_t N>
constexpr int32_t countOf(const T (&)[N]) {
    return static_cast<int32_t>(N);
}

struct ButtonAction {
    // Checks every host choice that send() will read; null when it reads none.
    bool (*accepts)(const Parameter &page);
    // Sends the button's printer job; null when the button sends nothing.
    void (*send)(Parameter &page);
    // The page shown next, or null when the button ends the command.
    Parameter *next;
};

// Runs the button at page.selectedButton. An index outside the page's buttons
// or a choice that accepts() refuses sends nothing and yields null with
// STATUS_CANCEL; otherwise the status is the clicked button's, set after the
// job was sent.
Parameter *performButton(Parameter *page, int32_t *status, std::span<const ButtonAction> actions);

}  // namespace vorl::plugin
