// The process-wide table of the three maintenance commands.
#pragma once

#include "vorl.h"

namespace vorl {

inline constexpr int kCommandCount = VORL_COMMAND_COUNT;

extern ::CommandHandler CommandHandler[kCommandCount];

}  // namespace vorl
