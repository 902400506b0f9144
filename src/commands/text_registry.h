// Every localizable text field of every record, with its built-in text. The
// localizer always translates from the built-in text and release returns
// every field to it, so no record keeps a reference into a freed table.
#pragma once

#include <span>

namespace vorl {

struct LocalizedText {
    const char **field;   // the record's text reference, as the host reads it
    const char *builtin;  // the English text it holds when the library is loaded
};

std::span<const LocalizedText> localizedTexts();

}  // namespace vorl
