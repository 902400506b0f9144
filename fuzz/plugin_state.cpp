#include "plugin_state.h"

#include <cstring>
#include <set>
#include <vector>

#include "choice.h"
#include "commands/text_registry.h"
#include "fuzz_check.h"
#include "host/context.h"
#include "plugin_pages.h"

namespace vorl::fuzz::state {

namespace {

using vorl::test::pluginpages::kPages;

// The translation a field must show, or null for its built-in text.
const char *expectedTranslation(const char *builtin) {
    const vorl::plugin::InfoBlock *context = vorl::plugin::lp_info;
    if (context == nullptr) return nullptr;
    for (int32_t i = 0; i < context->messageCount; ++i) {
        const vorl::plugin::MessageEntry &entry = context->messages[i];
        if (std::strcmp(entry.key, builtin) == 0) return entry.text[0] != '\0' ? entry.text : nullptr;
    }
    return nullptr;
}

}  // namespace

std::span<Parameter *const> pages() { return kPages; }

void restoreHostChoices() {
    // Taken on the first call, before any input has written a page.
    static const vorl::host::ChoiceSnapshot &atLoad = *[] {
        auto *snapshot = new vorl::host::ChoiceSnapshot;  // never destroyed: restoring at exit is of no use
        for (Parameter *page : kPages) snapshot->save(*page);
        return snapshot;
    }();
    atLoad.restore();
}

void checkTexts() {
    for (const vorl::plugin::LocalizedText &text : vorl::plugin::localizedTexts()) {
        const char *shown = *text.field;
        if (shown == text.builtin) continue;
        FUZZ_CHECK(shown == expectedTranslation(text.builtin), "a text is neither English nor its translation");
    }
}

void checkImagePaths(const vorl::test::Allocator &allocator) {
    for (const Bitmap &image : vorl::plugin::nozzleCheckBMP) {
        if (image.path == nullptr) continue;
        const auto block = allocator.live.find(const_cast<char *>(image.path));
        FUZZ_CHECK(block != allocator.live.end(), "an image path points outside every live block");
        FUZZ_CHECK(std::memchr(image.path, 0, block->second) != nullptr, "an image path runs past its block");
    }
}

void checkLiveBlocks(const vorl::test::Allocator &allocator) {
    std::set<const void *> expected;
    if (const vorl::plugin::InfoBlock *context = vorl::plugin::lp_info; context != nullptr) {
        expected.insert(context);
        if (context->resource != nullptr) {
            expected.insert(context->resource);
            for (int slot = 1; slot < vorl::plugin::kSlotCount; ++slot) expected.insert(context->resource[slot]);
            for (const Bitmap &image : vorl::plugin::nozzleCheckBMP) expected.insert(image.path);
        }
    }
    expected.erase(nullptr);
    std::set<const void *> live;
    for (const auto &[block, size] : allocator.live) live.insert(block);
    FUZZ_CHECK(live == expected, "live blocks are not exactly the context's and the shown copies");
}

void checkReleased(const vorl::test::Allocator &allocator) {
    FUZZ_CHECK(vorl::plugin::lp_info == nullptr, "a context outlived vorlRelease");
    for (const vorl::plugin::LocalizedText &text : vorl::plugin::localizedTexts()) {
        FUZZ_CHECK(*text.field == text.builtin, "a text still designates a released translation");
    }
    for (const Bitmap &image : vorl::plugin::nozzleCheckBMP)
        FUZZ_CHECK(image.path == nullptr, "an image path survived release");
    FUZZ_CHECK(allocator.live.empty(), "a block was never returned");
    FUZZ_CHECK(allocator.badFrees.empty(), "a block was returned twice or never handed out");
}

}  // namespace vorl::fuzz::state
