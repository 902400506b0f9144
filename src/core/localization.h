// Message catalogue and the translation of a built-in text through it.
#pragma once

namespace vorl::plugin {

// Reads the catalogue in slot 5 one byte at a time and appends the entries of
// the context's language to its table (at most 100 in all).
void loadMessageCatalogue();

// The translation of a built-in text in the context's table, or the text
// itself when the table has none (or an empty one), or without a context.
const char *translationOf(const char *builtin);

}  // namespace vorl::plugin
