// The head cleaning wizard: choose the inks, start the cleaning, then offer a
// nozzle check.
#pragma once

#include "commands/text_registry.h"
#include "vorl.h"

namespace vorl::plugin {

extern Parameter headCleaningInitParameter;
extern Parameter headCleaningParameter2;
extern Button headCleaningButton[2];
extern Button headCleaningButton2[2];
extern RadioButton headCleaningRadioButton[3];

Parameter *performHeadCleaning(Parameter *page, int32_t *status);
Parameter *performHeadCleaning2(Parameter *page, int32_t *status);

// The localizable text fields of these records, with their built-in texts.
extern const TextList headCleaningTexts;

}  // namespace vorl::plugin
