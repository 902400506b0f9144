/*
 * Turns status and result numbers into text by a linear search of two constant tables, with the
 * number itself in the text as the fallback, and maps two of the statuses to command ids.
 */
#include "hostlib/text/status_names.h"

#include "vorl.h"

namespace vorl::host {

namespace {

struct NameRow {
    int32_t value;
    const char *name;
};

constexpr NameRow kStatuses[] = {
    {STATUS_NONE, "NONE"},
    {STATUS_CONTINUE, "CONTINUE"},
    {STATUS_FINISH, "FINISH"},
    {STATUS_CANCEL, "CANCEL"},
    {STATUS_STREAM_ERROR, "STREAM_ERROR"},
    {STATUS_NOZZLE_CHECK, "NOZZLE_CHECK"},
    {STATUS_HEAD_CLEANING, "HEAD_CLEANING"},
};

constexpr NameRow kResults[] = {
    {RESULT_OK, "RESULT_OK"},
    {ERR_NO_MEMORY, "ERR_NO_MEMORY"},
    {ERR_BAD_ARGUMENT, "ERR_BAD_ARGUMENT"},
    {ERR_NO_CALLBACK, "ERR_NO_CALLBACK"},
};

// The array is taken by reference so that the loop's end comes from the table itself. A value
// without a row gives nullptr, which the callers must test before they make a string of it.
template <size_t N>
const char *find(const NameRow (&rows)[N], int32_t value) {
    for (const NameRow &row : rows) {
        if (row.value == value) return row.name;
    }
    return nullptr;
}

}  // namespace

std::string statusName(int32_t status) {
    const char *name = find(kStatuses, status);
    return name != nullptr ? name : "STATUS " + std::to_string(status);
}

std::string resultName(int32_t result) {
    const char *name = find(kResults, result);
    return name != nullptr ? name : "RESULT " + std::to_string(result);
}

int32_t handOverCommand(int32_t status) {
    return status == STATUS_NOZZLE_CHECK ? 1 : status == STATUS_HEAD_CLEANING ? 2 : 0;
}

}  // namespace vorl::host
