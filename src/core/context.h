// The one library context and the host services it was created with.
#pragma once

#include <cstdint>

#include "vorl.h"

namespace vorl::plugin {

inline constexpr int kSlotCount = 6;  // slots 0..5; slot 0 is never set
inline constexpr int kSlotSampleCleaning = VORL_SLOT_SAMPLE_CLEANING;
inline constexpr int kSlotSheetBlack = VORL_SLOT_SHEET_BLACK;
inline constexpr int kSlotSheetColor = VORL_SLOT_SHEET_COLOR;
inline constexpr int kSlotSampleGood = VORL_SLOT_SAMPLE_GOOD;
inline constexpr int kSlotCatalogue = VORL_SLOT_CATALOGUE;

inline constexpr int kMessageCapacity = 100;
inline constexpr int kMessageFieldSize = 2048;  // 2047 bytes and a terminator
inline constexpr int kCallerTextSize = 256;
inline constexpr int kShownCopyCapacity = 2;

struct MessageEntry {
    char key[kMessageFieldSize];
    char text[kMessageFieldSize];
};

struct InfoBlock {
    char **resource;  // kSlotCount path copies; null only in a partial context
    int32_t language;
    MessageEntry messages[kMessageCapacity];
    int32_t messageCount;
    char callerText[kCallerTextSize];
    // The slot copies that page records hand to the host, as last told.
    const char *shownPaths[kShownCopyCapacity];
    // Earlier slot copies that are still shown: kept until they are no longer
    // shown or the context is released.
    char *retainedPaths[kShownCopyCapacity];
};

extern InfoBlock *lp_info;

extern void *(*zuvMemAlloc)(uint32_t size);
extern int32_t (*zuvMemFree)(void *block);
extern int32_t (*zuvGetLocalTime)(LocalTime *time);
extern int32_t (*zuvResOpen)(const char *path);
extern int32_t (*zuvResRead)(int32_t handle, void *buffer, int32_t count);
extern int32_t (*zuvResSeek)(int32_t handle, int32_t offset, int32_t whence);
extern int32_t (*zuvResClose)(int32_t handle);

// True while an entry point that calls the host runs. A call that finds it
// set comes from inside a host service or the write callback and changes
// nothing. The plug-in is single-threaded by contract, so a plain flag does.
extern bool entryPointRunning;

// A context with its slot array: the only state in which host services may
// be called.
inline bool haveContext() { return lp_info != nullptr && lp_info->resource != nullptr; }

// The path copy held in a slot (null when empty or without a context).
const char *slotPath(int slot);

// Records which slot copies page records now hand to the host (null for
// none), and frees retained copies that are no longer among them.
void showPathCopies(const char *const (&shown)[kShownCopyCapacity]);

// Hands a path copy that a slot no longer holds back to the host, unless it
// is shown; then it is retained until it is not.
void dropPathCopy(char *copy);

}  // namespace vorl::plugin
