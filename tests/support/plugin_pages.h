// Every page record of the plug-in, for tests and fuzzers linked with its
// objects (src/ on the include path).
#pragma once

#include "commands/head_alignment.h"
#include "commands/head_cleaning.h"
#include "commands/nozzle_check.h"

namespace vorl::test::pluginpages {

inline Parameter *const kPages[] = {
    &vorl::plugin::nozzleCheckInitParameter,   &vorl::plugin::nozzleCheckParameter2,
    &vorl::plugin::headCleaningInitParameter,  &vorl::plugin::headCleaningParameter2,
    &vorl::plugin::headAlignmentInitParameter, &vorl::plugin::headAlignmentParameter2,
    &vorl::plugin::headAlignmentParameter3,    &vorl::plugin::headAlignmentParameter4,
    &vorl::plugin::headAlignmentParameter5,    &vorl::plugin::headAlignmentParameter6,
    &vorl::plugin::headAlignmentParameter7,
};

}  // namespace vorl::test::pluginpages
