// Message catalogue and translation of the texts the host shows.
#pragma once

#include "vorl.h"

namespace vorl {

// Reads the catalogue in slot 5 one byte at a time and appends the entries of
// the context's language to its table (at most 100 in all).
void loadMessageCatalogue();

// Makes a registered text field designate the translation of its built-in
// text, or the built-in text itself when the table has none.
void localizeMessage(const char **field);

// Localizes a page's message and the labels of its pickers, buttons, images
// and radio buttons (never an image's path).
void localizeParameter(Parameter *page);

// Returns every registered text field to its built-in text.
void restoreBuiltinTexts();

}  // namespace vorl
