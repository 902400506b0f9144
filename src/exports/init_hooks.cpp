// The three init hooks a host may call before a command's first page.
#include "commands/nozzle_check.h"
#include "core/context.h"
#include "exports/export.h"

// Nothing from inside a host service or the write callback.
extern "C" VORL_EXPORT int32_t nozzleCheckInit(void) {
    if (!vorl::plugin::entryPointRunning) vorl::plugin::pointSampleImages();
    return 0;
}

extern "C" VORL_EXPORT int32_t headCleaningInit(void) { return 0; }

extern "C" VORL_EXPORT int32_t headAlignmentInit(void) { return 0; }
