// Every page record of the plug-in, for tests and fuzzers linked with its
// objects (src/ on the include path).
#pragma once

#include "commands/head_alignment.h"
#include "commands/head_cleaning.h"
#include "commands/nozzle_check.h"

namespace vorl::test::pluginpages {

inline Parameter *const kPages[] = {
    &vorl::nozzleCheckInitParameter, &vorl::nozzleCheckParameter2,      &vorl::headCleaningInitParameter,
    &vorl::headCleaningParameter2,   &vorl::headAlignmentInitParameter, &vorl::headAlignmentParameter2,
    &vorl::headAlignmentParameter3,  &vorl::headAlignmentParameter4,    &vorl::headAlignmentParameter5,
    &vorl::headAlignmentParameter6,  &vorl::headAlignmentParameter7,
};

}  // namespace vorl::test::pluginpages
