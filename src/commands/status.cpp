/*
 * Defines the constants that button records point at, in numeric order of the codes.
 */
#include "commands/status.h"

namespace vorl::plugin {

const int32_t Status[kStatusCount] = {STATUS_NONE,         STATUS_CONTINUE,     STATUS_FINISH,       STATUS_CANCEL,
                                      STATUS_STREAM_ERROR, STATUS_NOZZLE_CHECK, STATUS_HEAD_CLEANING};

}  // namespace vorl::plugin
