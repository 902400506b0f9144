/*
 * Holds the context and service pointers and frees path copies once no nozzle check image uses
 * them. dropPathCopy asks the images themselves and parks a copy still in use in retainedPaths;
 * freeUnshownPathCopies later sweeps the parked ones.
 */
#include "context.h"

#include "commands/nozzle_check.h"

namespace vorl {

InfoBlock *lp_info = nullptr;

void *(*zuvMemAlloc)(uint32_t) = nullptr;
int32_t (*zuvMemFree)(void *) = nullptr;
int32_t (*zuvGetLocalTime)(LocalTime *) = nullptr;
int32_t (*zuvResOpen)(const char *) = nullptr;
int32_t (*zuvResRead)(int32_t, void *, int32_t) = nullptr;
int32_t (*zuvResSeek)(int32_t, int32_t, int32_t) = nullptr;
int32_t (*zuvResClose)(int32_t) = nullptr;

const char *slotPath(int slot) {
    if (!haveContext() || slot <= 0 || slot >= kSlotCount) return nullptr;
    return lp_info->resource[slot];
}

namespace {

bool shownByImage(const char *copy) {
    // Reads the images' present paths, so a sweep made before they are pointed elsewhere would
    // keep the old copies.
    for (const Bitmap &image : nozzleCheckBMP) {
        if (image.path == copy) return true;
    }
    return false;
}

}  // namespace

void dropPathCopy(char *copy) {
    if (copy == nullptr) return;
    if (shownByImage(copy)) {
        for (char *&kept : lp_info->retainedPaths) {
            if (kept == nullptr) {
                kept = copy;
                return;
            }
        }
    }
    zuvMemFree(copy);
}

void freeUnshownPathCopies() {
    for (char *&kept : lp_info->retainedPaths) {
        if (kept != nullptr && !shownByImage(kept)) {
            zuvMemFree(kept);
            // Emptying the place lets dropPathCopy use it again and prevents a second free.
            kept = nullptr;
        }
    }
}

}  // namespace vorl
