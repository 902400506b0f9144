// The one library context and the host services it was created with.
#pragma once

#include <cstdint>

#include "vorl.h"

namespace vorl {

inline constexpr int kSlotCount = 6;  // slots 0..5; slot 0 is never set
inline constexpr int kSlotSampleCleaning = 1;
inline constexpr int kSlotSheetBlack = 2;
inline constexpr int kSlotSheetColor = 3;
inline constexpr int kSlotSampleGood = 4;
inline constexpr int kSlotCatalogue = 5;

inline constexpr int kMessageCapacity = 100;
inline constexpr int kMessageFieldSize = 2048;  // 2047 bytes and a terminator
inline constexpr int kCallerTextSize = 256;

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
    // Earlier copies of slots 1 and 4 that a nozzle check image still shows:
    // kept until the images are pointed elsewhere or the context is released.
    char *retainedPaths[2];
};

extern InfoBlock *lp_info;

extern void *(*zuvMemAlloc)(uint32_t size);
extern int32_t (*zuvMemFree)(void *block);
extern int32_t (*zuvGetLocalTime)(LocalTime *time);
extern int32_t (*zuvResOpen)(const char *path);
extern int32_t (*zuvResRead)(int32_t handle, void *buffer, int32_t count);
extern int32_t (*zuvResSeek)(int32_t handle, int32_t offset, int32_t whence);
extern int32_t (*zuvResClose)(int32_t handle);

// A context with its slot array: the only state in which host services may
// be called.
inline bool haveContext() { return lp_info != nullptr && lp_info->resource != nullptr; }

// The path copy held in a slot (null when empty or without a context).
const char *slotPath(int slot);

// Hands a path copy that a slot no longer holds back to the host, unless a
// nozzle check image still shows it; then it is retained until it does not.
void dropPathCopy(char *copy);

// Frees retained copies that no image shows any more.
void freeUnshownPathCopies();

}  // namespace vorl
