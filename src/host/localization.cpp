/*
 * Switches registered text fields between built-in and translated text by changing pointers, not
 * characters. localizeParameter walks a page, and localizeMessage finds a field's built-in text by
 * the field's address and looks that up in the table. Translations point into the context's block,
 * so restoreBuiltinTexts must run before that block is freed.
 */
#include "localization.h"

#include <cstring>

#include "commands/text_registry.h"
#include "context.h"

namespace vorl {

namespace {

const char *builtinTextOf(const char *const *field) {
    // Matches the address of the field, so two fields with the same wording are still separate
    // entries.
    for (const LocalizedText &entry : localizedTexts()) {
        if (entry.field == field) return entry.builtin;
    }
    return nullptr;
}

// The first entry with an equal key decides; an empty translation shows English.
const char *translationOf(const char *builtin) {
    if (lp_info == nullptr) return builtin;
    for (int32_t i = 0; i < lp_info->messageCount; ++i) {
        const MessageEntry &entry = lp_info->messages[i];
        if (std::strcmp(entry.key, builtin) == 0) return entry.text[0] != '\0' ? entry.text : builtin;
    }
    return builtin;
}

template <typename Record>
void localizeLabels(Record *records, int32_t count) {
    if (records == nullptr) return;
    for (int32_t i = 0; i < count; ++i) localizeMessage(&records[i].label);
}

}  // namespace

void localizeMessage(const char **field) {
    const char *builtin = builtinTextOf(field);
    // The lookup starts from the built-in text, not the current one, so localizing a page twice
    // gives the same result. An unregistered field is left alone.
    if (builtin != nullptr) *field = translationOf(builtin);
}

void localizeParameter(Parameter *page) {
    localizeMessage(&page->message);
    localizeLabels(page->pickers, page->pickerCount);
    localizeLabels(page->buttons, page->buttonCount);
    localizeLabels(page->bitmaps, page->bitmapCount);
    localizeLabels(page->radioButtons, page->radioButtonCount);
}

void restoreBuiltinTexts() {
    for (const LocalizedText &entry : localizedTexts()) *entry.field = entry.builtin;
}

}  // namespace vorl
