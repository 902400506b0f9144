#include "command_table.h"

#include "head_alignment.h"
#include "head_cleaning.h"
#include "nozzle_check.h"
#include "texts.h"

namespace vorl {

::CommandHandler CommandHandler[kCommandCount] = {
    {1, text::nozzleCheck, &nozzleCheckInitParameter},
    {2, text::headCleaning, &headCleaningInitParameter},
    {3, text::headAlignment, &headAlignmentInitParameter},
};

}  // namespace vorl
