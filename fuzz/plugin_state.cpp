#include "fuzz/plugin_state.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "hostlib/session/choice.h"
#include "commands/text_registry.h"
#include "fuzz/fuzz_check.h"
#include "core/context.h"
#include "tests/support/plugin_pages.h"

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
    // After every call of a session: the registry's fields copied once, then
    // a plain loop over them, no iterator calls.
    static const std::vector<vorl::plugin::LocalizedText> texts = [] {
        std::vector<vorl::plugin::LocalizedText> all;
        for (const vorl::plugin::LocalizedText &text : vorl::plugin::localizedTexts()) all.push_back(text);
        return all;
    }();
    const vorl::plugin::LocalizedText *text = texts.data();
    for (const vorl::plugin::LocalizedText *end = text + texts.size(); text != end; ++text) {
        const char *shown = *text->field;
        if (shown == text->builtin) continue;
        FUZZ_CHECK(shown == expectedTranslation(text->builtin), "a text is neither English nor its translation");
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
    // Checked after every call of a session, so plain arrays and loops over a
    // handful of pointers: the live blocks all expected, as many as expected.
    const void *expected[2 + vorl::plugin::kSlotCount + std::size(vorl::plugin::nozzleCheckBMP)] = {};
    size_t count = 0;
    const auto isExpected = [&](const void *block) {
        for (size_t i = 0; i < count; ++i) {
            if (expected[i] == block) return true;
        }
        return false;
    };
    const auto expect = [&](const void *block) {
        if (block != nullptr && !isExpected(block)) expected[count++] = block;
    };
    if (const vorl::plugin::InfoBlock *context = vorl::plugin::lp_info; context != nullptr) {
        expect(context);
        if (context->resource != nullptr) {
            expect(context->resource);
            for (int slot = 1; slot < vorl::plugin::kSlotCount; ++slot) expect(context->resource[slot]);
            for (const Bitmap &image : vorl::plugin::nozzleCheckBMP) expect(image.path);
        }
    }
    bool same = allocator.live.size() == count;
    for (const auto &[block, size] : allocator.live) same = same && isExpected(block);
    FUZZ_CHECK(same, "live blocks are not exactly the context's and the shown copies");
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
