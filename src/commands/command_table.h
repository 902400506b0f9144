// The process-wide table of the three maintenance commands.
#pragma once

#include <span>

#include "commands/text_registry.h"
#include "vorl.h"

namespace vorl::plugin {

inline constexpr int kCommandCount = VORL_COMMAND_COUNT;

extern ::CommandHandler CommandHandler[kCommandCount];

// The localizable text fields of these records, with their built-in texts.
extern const TextList commandTableTexts;

// The text lists of the table and of every command, for the registry.
extern const std::span<const TextList *const> allTextLists;

}  // namespace vorl::plugin
