// The nozzle check wizard: a page that prints the check pattern and a result
// page with two sample images.
#pragma once

#include "vorl.h"

namespace vorl {

extern Parameter nozzleCheckInitParameter;
extern Parameter nozzleCheckParameter2;
extern Button nozzleCheckButton[2];
extern Button nozzleCheckButton2[2];
extern Bitmap nozzleCheckBMP[2];

// The print job: encoders in sending order, ended by a null entry.
extern void (*const nozzleCheckSequence[])();

Parameter *performNozzleCheck(Parameter *page, int32_t *status);
Parameter *performNozzleCheck2(Parameter *page, int32_t *status);

}  // namespace vorl
