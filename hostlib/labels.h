// Matching what a person typed against a label the plug-in shows: the same
// text in any ASCII letter case.
#pragma once

#include <string_view>

namespace vorl::host {

// True when a and b are the same text but for ASCII letter case.
bool sameLabel(std::string_view a, std::string_view b);

}  // namespace vorl::host
