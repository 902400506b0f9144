#include "plugin_state.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "commands/text_registry.h"
#include "fuzz_check.h"
#include "host/context.h"
#include "plugin_pages.h"

namespace fuzzstate {

namespace {

using pluginpages::kPages;

struct PageChoices {
    int32_t selectedButton;
    int32_t selectedRadioButton;
    std::vector<int32_t> pickerValues;
};

std::vector<PageChoices> takeChoices() {
    std::vector<PageChoices> out;
    for (const Parameter *page : kPages) {
        PageChoices choices{page->selectedButton, page->selectedRadioButton, {}};
        for (int32_t i = 0; i < page->pickerCount; ++i) choices.pickerValues.push_back(page->pickers[i].value);
        out.push_back(choices);
    }
    return out;
}

// The translation a field must show, or null for its built-in text.
const char *expectedTranslation(const char *builtin) {
    const vorl::InfoBlock *context = vorl::lp_info;
    if (context == nullptr) return nullptr;
    for (int32_t i = 0; i < context->messageCount; ++i) {
        const vorl::MessageEntry &entry = context->messages[i];
        if (std::strcmp(entry.key, builtin) == 0) return entry.text[0] != '\0' ? entry.text : nullptr;
    }
    return nullptr;
}

}  // namespace

std::span<Parameter *const> pages() { return kPages; }

void restoreHostChoices() {
    static const std::vector<PageChoices> atLoad = takeChoices();
    for (size_t p = 0; p < std::size(kPages); ++p) {
        kPages[p]->selectedButton = atLoad[p].selectedButton;
        kPages[p]->selectedRadioButton = atLoad[p].selectedRadioButton;
        for (size_t i = 0; i < atLoad[p].pickerValues.size(); ++i)
            kPages[p]->pickers[i].value = atLoad[p].pickerValues[i];
    }
}

void checkTexts() {
    // After every call of a session: a plain loop, no iterator calls.
    const std::span<const vorl::LocalizedText> texts = vorl::localizedTexts();
    const vorl::LocalizedText *text = texts.data();
    for (const vorl::LocalizedText *end = text + texts.size(); text != end; ++text) {
        const char *shown = *text->field;
        if (shown == text->builtin) continue;
        FUZZ_CHECK(shown == expectedTranslation(text->builtin), "a text is neither English nor its translation");
    }
}

void checkImagePaths(const testhost::Allocator &allocator) {
    for (const Bitmap &image : vorl::nozzleCheckBMP) {
        if (image.path == nullptr) continue;
        const auto block = allocator.live.find(const_cast<char *>(image.path));
        FUZZ_CHECK(block != allocator.live.end(), "an image path points outside every live block");
        FUZZ_CHECK(std::memchr(image.path, 0, block->second) != nullptr, "an image path runs past its block");
    }
}

void checkLiveBlocks(const testhost::Allocator &allocator) {
    // Checked after every call of a session, so plain arrays and loops over a
    // handful of pointers: the live blocks all expected, as many as expected.
    const void *expected[2 + vorl::kSlotCount + std::size(vorl::nozzleCheckBMP)] = {};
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
    if (const vorl::InfoBlock *context = vorl::lp_info; context != nullptr) {
        expect(context);
        if (context->resource != nullptr) {
            expect(context->resource);
            for (int slot = 1; slot < vorl::kSlotCount; ++slot) expect(context->resource[slot]);
            for (const Bitmap &image : vorl::nozzleCheckBMP) expect(image.path);
        }
    }
    bool same = allocator.live.size() == count;
    for (const auto &[block, size] : allocator.live) same = same && isExpected(block);
    FUZZ_CHECK(same, "live blocks are not exactly the context's and the shown copies");
}

void checkReleased(const testhost::Allocator &allocator) {
    FUZZ_CHECK(vorl::lp_info == nullptr, "a context outlived vorlRelease");
    for (const vorl::LocalizedText &text : vorl::localizedTexts()) {
        FUZZ_CHECK(*text.field == text.builtin, "a text still designates a released translation");
    }
    for (const Bitmap &image : vorl::nozzleCheckBMP)
        FUZZ_CHECK(image.path == nullptr, "an image path survived release");
    FUZZ_CHECK(allocator.live.empty(), "a block was never returned");
    FUZZ_CHECK(allocator.badFrees.empty(), "a block was returned twice or never handed out");
}

}  // namespace fuzzstate
