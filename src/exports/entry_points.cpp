// The exported entry points: context lifecycle, resource slots, the command
// list and the perform cycle.
//
// Layers, from the bottom: the context, catalogue and localization of host/
// (they know no printer and no wizard); printer/, the writer and encoders;
// commands/, the wizards, their texts and the registry joining them; and this
// file on top, the only one that sees all of them. An include never runs
// from a lower layer to a higher one.
#include <cstring>

#include "commands/command_table.h"
#include "commands/nozzle_check.h"
#include "commands/text_registry.h"
#include "core/context.h"
#include "exports/export.h"
#include "core/localization.h"
#include "printer/stream.h"

using namespace vorl::plugin;

namespace {

constexpr int32_t kVersionMajor = 2;
constexpr int32_t kVersionMinor = 0;

// Marks an entry point that calls the host as running for its whole call.
class RunningEntryPoint {
public:
    RunningEntryPoint() { entryPointRunning = true; }
    ~RunningEntryPoint() { entryPointRunning = false; }
    RunningEntryPoint(const RunningEntryPoint &) = delete;
    RunningEntryPoint &operator=(const RunningEntryPoint &) = delete;
};

void releaseContext() {
    restoreBuiltinTexts();
    for (Bitmap &image : nozzleCheckBMP) image.path = nullptr;
    if (lp_info->resource != nullptr) {
        for (int slot = 1; slot < kSlotCount; ++slot) {
            if (lp_info->resource[slot] != nullptr) zuvMemFree(lp_info->resource[slot]);
            lp_info->resource[slot] = nullptr;
        }
        for (char *&kept : lp_info->retainedPaths) {
            if (kept != nullptr) zuvMemFree(kept);
            kept = nullptr;
        }
        zuvMemFree(lp_info->resource);
    }
    InfoBlock *block = lp_info;
    lp_info = nullptr;
    zuvMemFree(block);
}

}  // namespace

extern "C" {

VORL_EXPORT void vorlGetVersion(int32_t *major, int32_t *minor) {
    if (major != nullptr) *major = kVersionMajor;
    if (minor != nullptr) *minor = kVersionMinor;
}

VORL_EXPORT int32_t vorlInitialize(const char *text, const HostServices *services, int32_t language) {
    if (entryPointRunning) return ERR_BAD_ARGUMENT;
    if (text == nullptr || services == nullptr) return ERR_BAD_ARGUMENT;
    const RunningEntryPoint running;
    // The earlier context goes back through the services it was created with.
    if (lp_info != nullptr) releaseContext();

    zuvMemAlloc = services->memAlloc;
    zuvMemFree = services->memFree;
    zuvGetLocalTime = services->getLocalTime;
    zuvResOpen = services->resOpen;
    zuvResRead = services->resRead;
    zuvResSeek = services->resSeek;
    zuvResClose = services->resClose;
    if (zuvMemAlloc == nullptr || zuvMemFree == nullptr || zuvGetLocalTime == nullptr || zuvResOpen == nullptr ||
        zuvResRead == nullptr || zuvResSeek == nullptr || zuvResClose == nullptr) {
        return ERR_NO_CALLBACK;
    }

    auto *block = static_cast<InfoBlock *>(zuvMemAlloc(sizeof(InfoBlock)));
    if (block == nullptr) return ERR_NO_MEMORY;
    std::memset(block, 0, sizeof *block);
    lp_info = block;

    auto **slots = static_cast<char **>(zuvMemAlloc(kSlotCount * sizeof(char *)));
    if (slots == nullptr) return ERR_NO_MEMORY;  // a partial context until vorlRelease
    for (int slot = 0; slot < kSlotCount; ++slot) slots[slot] = nullptr;
    block->resource = slots;

    block->language = language;
    std::strncpy(block->callerText, text, kCallerTextSize - 1);
    return RESULT_OK;
}

VORL_EXPORT int32_t vorlSetResource(int32_t slot, const char *path) {
    if (entryPointRunning) return ERR_BAD_ARGUMENT;
    if (path == nullptr) return ERR_BAD_ARGUMENT;
    if (slot < 1 || slot >= kSlotCount) return ERR_BAD_ARGUMENT;
    if (!haveContext()) return ERR_BAD_ARGUMENT;
    const RunningEntryPoint running;

    // The new copy is made before the old one goes: path may point into it.
    const size_t size = std::strlen(path) + 1;
    char *copy = size <= UINT32_MAX ? static_cast<char *>(zuvMemAlloc(static_cast<uint32_t>(size))) : nullptr;
    if (copy != nullptr) std::memcpy(copy, path, size);
    char *previous = lp_info->resource[slot];
    lp_info->resource[slot] = copy;
    dropPathCopy(previous);
    return copy != nullptr ? RESULT_OK : ERR_NO_MEMORY;
}

VORL_EXPORT int32_t vorlGetCommandList(int32_t *count, ::CommandHandler **list) {
    if (entryPointRunning || count == nullptr) return ERR_BAD_ARGUMENT;
    if (list == nullptr) {
        *count = kCommandCount;
        return RESULT_OK;
    }
    if (!haveContext()) return ERR_BAD_ARGUMENT;
    const RunningEntryPoint running;

    loadMessageCatalogue();
    pointSampleImages();  // what nozzleCheckInit does outside a running call
    headCleaningInit();
    headAlignmentInit();
    for (int i = 0; i < kCommandCount; ++i) {
        list[i] = &vorl::plugin::CommandHandler[i];
        localizeMessage(&vorl::plugin::CommandHandler[i].name);
        localizeParameter(vorl::plugin::CommandHandler[i].parameter);
    }
    return RESULT_OK;
}

VORL_EXPORT Parameter *vorlPerformCommand(VorlWriteCallback write, Parameter *page, int32_t *status) {
    if (entryPointRunning) return nullptr;
    if (write == nullptr || page == nullptr || status == nullptr) return nullptr;
    if (!haveContext()) return nullptr;
    const RunningEntryPoint running;

    commandStream = write;
    streamError = 0;
    if (page->perform == nullptr) return nullptr;

    int32_t result = STATUS_NONE;
    Parameter *next = page->perform(page, &result);
    // Localized before the failure flag is looked at, as every returned page is.
    if (next != nullptr) localizeParameter(next);
    if (streamError == 0) {
        *status = result;
        return next;
    }
    *status = STATUS_STREAM_ERROR;
    return nullptr;
}

VORL_EXPORT int32_t vorlRelease(void) {
    if (entryPointRunning) return ERR_BAD_ARGUMENT;
    const RunningEntryPoint running;
    if (lp_info != nullptr) releaseContext();
    return RESULT_OK;
}

}  // extern "C"
