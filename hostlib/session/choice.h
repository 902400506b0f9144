// What a host writes into a page before it performs it: the selected button,
// the selected radio button and the picker values; and a snapshot that puts
// pages back as they were before a host wrote them.
#pragma once

#include <cstdint>
#include <vector>

#include "vorl.h"

namespace vorl::host {

struct Choice {
    int32_t button = 0;            // index into the page's buttons
    int32_t radio = 0;             // index into its radio buttons
    std::vector<int32_t> pickers;  // one value per picker
};

// What the page holds now (its defaults until the host writes it).
Choice currentChoice(const Parameter &page);

// Writes the choice into the page record, as the plug-in expects it: the
// radio button only on a page that has radio buttons, and no more picker
// values than the page has pickers.
void applyChoice(Parameter &page, const Choice &choice);

// Saves pages before a host writes into them and restores them, newest
// first, so that pages sharing a picker record get back the oldest value.
// The destructor restores; restore() may also be called any number of times.
class ChoiceSnapshot {
public:
    ChoiceSnapshot() = default;
    ~ChoiceSnapshot() { restore(); }
    ChoiceSnapshot(const ChoiceSnapshot &) = delete;
    ChoiceSnapshot &operator=(const ChoiceSnapshot &) = delete;

    // Remembers what page holds now; a page saved before keeps its first save.
    void save(Parameter &page);
    // Puts every saved page back as it was saved.
    void restore() const;

private:
    struct Saved {
        Parameter *page;
        int32_t button;
        int32_t radio;
        std::vector<int32_t> pickers;
    };
    std::vector<Saved> saved_;
};

}  // namespace vorl::host
