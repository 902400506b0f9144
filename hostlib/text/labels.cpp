/*
 * Picks the one label that a wanted text stands for, ignoring letter case and whatever trimmed()
 * strips: an equal label wins, otherwise the only one that begins with the text.
 */
#include "hostlib/text/labels.h"
#include "hostlib/text/trim.h"

#include <cctype>

namespace vorl::host {

namespace {}  // namespace

bool sameLabel(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::optional<size_t> matchLabel(std::span<const std::string_view> labels, std::string_view wanted,
                                 std::vector<size_t> *candidates) {
    wanted = trimmed(wanted);
    if (candidates != nullptr) candidates->clear();
    if (wanted.empty()) return std::nullopt;
    std::vector<size_t> starts;
    for (size_t i = 0; i < labels.size(); ++i) {
        const std::string_view label = trimmed(labels[i]);
        // An equal label wins even after longer matches: "plain" picks "Plain" behind "Plain
        // Paper".
        if (sameLabel(label, wanted)) return i;
        if (label.size() > wanted.size() && sameLabel(label.substr(0, wanted.size()), wanted)) starts.push_back(i);
    }
    if (starts.size() == 1) return starts.front();
    // Holds every label that begins with the text, or none if nothing fits.
    if (candidates != nullptr) *candidates = std::move(starts);
    return std::nullopt;
}

}  // namespace vorl::host
