// The seven-page print head alignment wizard: vertical, black horizontal and
// color horizontal alignment, each a print page and a reading page.
#pragma once

#include "commands/text_registry.h"
#include "vorl.h"

namespace vorl::plugin {

extern Parameter headAlignmentInitParameter;
extern Parameter headAlignmentParameter2;
extern Parameter headAlignmentParameter3;
extern Parameter headAlignmentParameter4;
extern Parameter headAlignmentParameter5;
extern Parameter headAlignmentParameter6;
extern Parameter headAlignmentParameter7;

extern Button headAlignmentButton1[2];
extern Button headAlignmentButton2[3];
extern Button headAlignmentButton3[3];
extern Button headAlignmentButton4[3];
extern Button headAlignmentButton5[3];
extern Button headAlignmentButton6[2];
extern Button headAlignmentButton7[3];

extern Picker headAlignmentPickerBiD[5];
// Shared by pages 5 (black) and 7 (color).
extern Picker headAlignmentPickerColorBlack[1];

Parameter *performHeadAlignment1(Parameter *page, int32_t *status);
Parameter *performHeadAlignment2(Parameter *page, int32_t *status);
Parameter *performHeadAlignment3(Parameter *page, int32_t *status);
Parameter *performHeadAlignment4(Parameter *page, int32_t *status);
Parameter *performHeadAlignment5(Parameter *page, int32_t *status);
Parameter *performHeadAlignment6(Parameter *page, int32_t *status);
Parameter *performHeadAlignment7(Parameter *page, int32_t *status);

// The localizable text fields of these records, with their built-in texts.
extern const TextList headAlignmentTexts;

}  // namespace vorl::plugin
