/*
 * Switches record text fields between built-in text and translation. A field is found by its
 * address in the joined lists, its built-in text is looked up in the message table, and the
 * resulting pointer is stored without copying the text.
 */
#include "commands/text_registry.h"

#include "commands/command_table.h"
#include "core/localization.h"

namespace vorl::plugin {

namespace {

const char *builtinTextOf(const char *const *field) {
    for (const LocalizedText &entry : localizedTexts()) {
        // Compares addresses, not text, so two records with the same label stay separate entries.
        if (entry.field == field) return entry.builtin;
    }
    return nullptr;
}

template <typename Record>
void localizeLabels(Record *records, int32_t count) {
    if (records == nullptr) return;
    for (int32_t i = 0; i < count; ++i) localizeMessage(&records[i].label);
}

}  // namespace

TextFields::iterator TextFields::begin() const {
    return {allTextLists.data(), allTextLists.data() + allTextLists.size()};
}

TextFields::iterator TextFields::end() const {
    // Stepping past the last list resets the index to 0, so a finished iterator equals this pair.
    const TextList *const *last = allTextLists.data() + allTextLists.size();
    return {last, last};
}

size_t TextFields::size() const {
    size_t total = 0;
    for (const TextList *list : allTextLists) total += list->size();
    return total;
}

TextFields localizedTexts() { return {}; }

void localizeMessage(const char **field) {
    const char *builtin = builtinTextOf(field);
    // A field in no list keeps its pointer.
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
    // Reads only the lists, so it works without a context.
    for (const LocalizedText &entry : localizedTexts()) *entry.field = entry.builtin;
}

}  // namespace vorl::plugin
