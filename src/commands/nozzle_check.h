// The nozzle check wizard: a page that prints the check pattern and a result
// page with two sample images.
#pragma once

#include "commands/text_registry.h"
#include "vorl.h"

namespace vorl::plugin {

extern Parameter nozzleCheckInitParameter;
extern Parameter nozzleCheckParameter2;
extern Button nozzleCheckButton[2];
extern Button nozzleCheckButton2[2];
extern Bitmap nozzleCheckBMP[2];

// The print job: encoders in sending order, ended by a null entry.
extern void (*const nozzleCheckSequence[])();

// Points the sample images at the context's current copies of their slots
// (what the nozzleCheckInit hook does when the host may call it).
void pointSampleImages();

Parameter *performNozzleCheck(Parameter *page, int32_t *status);
Parameter *performNozzleCheck2(Parameter *page, int32_t *status);

// The localizable text fields of these records, with their built-in texts.
extern const TextList nozzleCheckTexts;

}  // namespace vorl::plugin
