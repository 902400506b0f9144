/*
 * Holds the context pointer, the host's service pointers and the rule for when a path copy may be
 * freed. dropPathCopy frees a copy that left its slot, or parks it in retainedPaths while
 * shownPaths still lists it; showPathCopies replaces that list and frees what was parked for the
 * old one. Both use lp_info unchecked, so a context must exist.
 */
#include "core/context.h"

namespace vorl::plugin {

InfoBlock *lp_info = nullptr;
bool entryPointRunning = false;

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

bool isShown(const char *copy) {
    // Compares addresses, not characters: an equal path in another allocation is a different copy.
    for (const char *shown : lp_info->shownPaths) {
        if (shown == copy) return true;
    }
    return false;
}

}  // namespace

void dropPathCopy(char *copy) {
    if (copy == nullptr) return;
    if (isShown(copy)) {
        for (char *&kept : lp_info->retainedPaths) {
            if (kept == nullptr) {
                kept = copy;
                return;
            }
        }
    }
    zuvMemFree(copy);
}

void showPathCopies(const char *const (&shown)[kShownCopyCapacity]) {
    // The new list goes in first, because isShown reads it in the sweep below.
    for (int i = 0; i < kShownCopyCapacity; ++i) lp_info->shownPaths[i] = shown[i];
    for (char *&kept : lp_info->retainedPaths) {
        if (kept != nullptr && !isShown(kept)) {
            zuvMemFree(kept);
            kept = nullptr;
        }
    }
}

}  // namespace vorl::plugin
