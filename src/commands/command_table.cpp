#include "commands/command_table.h"

#include "commands/head_alignment.h"
#include "commands/head_cleaning.h"
#include "commands/nozzle_check.h"
#include "commands/texts.h"

namespace vorl::plugin {

::CommandHandler CommandHandler[kCommandCount] = {
    {1, text::nozzleCheck, &nozzleCheckInitParameter},
    {2, text::headCleaning, &headCleaningInitParameter},
    {3, text::headAlignment, &headAlignmentInitParameter},
};

// Holds the addresses of the name fields, so a command added to the table needs its own entry
// here.
constexpr LocalizedText kCommandTableTexts[] = {
    {&CommandHandler[0].name, text::nozzleCheck},
    {&CommandHandler[1].name, text::headCleaning},
    {&CommandHandler[2].name, text::headAlignment},
};
constinit const TextList commandTableTexts = kCommandTableTexts;

// Every command's text list beside the table that names the commands: the
// registry joins them in this order.
constexpr const TextList *kTextLists[] = {&commandTableTexts, &nozzleCheckTexts, &headCleaningTexts,
                                          &headAlignmentTexts};
constinit const std::span<const TextList *const> allTextLists = kTextLists;

}  // namespace vorl::plugin
