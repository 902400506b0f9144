// The process-wide table of the three maintenance commands.
#pragma once

#include "vorl.h"

namespace vorl {

inline constexpr int kCommandCount = 3;

extern ::CommandHandler CommandHandler[kCommandCount];

}  // namespace vorl
