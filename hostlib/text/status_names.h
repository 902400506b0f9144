// The names of the plug-in's status values and result codes, as the
// interface spells them, for logs, listings and graphs.
#pragma once

#include <cstdint>
#include <string>

namespace vorl::host {

// "CONTINUE", "FINISH", ... as in the interface; "STATUS 9" for others.
std::string statusName(int32_t status);

// "RESULT_OK", "ERR_NO_MEMORY", ... as in the interface; "RESULT 7" for others.
std::string resultName(int32_t result);

// The id of the command a status hands over to (1 for STATUS_NOZZLE_CHECK,
// 2 for STATUS_HEAD_CLEANING), else 0.
int32_t handOverCommand(int32_t status);

}  // namespace vorl::host
