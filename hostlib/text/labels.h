// Matching what a person typed against the labels the plug-in shows: the
// same text in any ASCII letter case, or the start of exactly one label.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vorl::host {

// True when a and b are the same text but for ASCII letter case.
bool sameLabel(std::string_view a, std::string_view b);

// The label that wanted names, by index: the one that is the same text but
// for ASCII letter case, else the only one that starts with wanted ("next"
// for "Next >"). Surrounding spaces of wanted and of the labels do not
// count. Nullopt when none fits, or when wanted starts several labels and
// is none of them; then *candidates (when given) lists those labels.
std::optional<size_t> matchLabel(std::span<const std::string_view> labels, std::string_view wanted,
                                 std::vector<size_t> *candidates = nullptr);

}  // namespace vorl::host
