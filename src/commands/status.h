// The process-wide status table that every button points into.
#pragma once

#include <cstdint>

#include "vorl.h"

namespace vorl::plugin {

inline constexpr int kStatusCount = STATUS_HEAD_CLEANING + 1;

// Status[i] == i; a button reports the element it points at. Nothing writes it.
extern const int32_t Status[kStatusCount];

}  // namespace vorl::plugin
