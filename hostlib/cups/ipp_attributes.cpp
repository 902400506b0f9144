/*
 * Holds what the Get-Printer-Attributes requests have in common: a timeout callback that decides
 * whether to go on waiting, and a reader that sorts one attribute at a time into QueueAttributes.
 * The caller walks the response and passes each named attribute on; names that are not known here
 * leave the record as it was.
 */
#include "hostlib/cups/ipp_attributes.h"

#include "hostlib/core/stop_request.h"

namespace vorl::host {

namespace {

std::vector<int> integers(ipp_attribute_t *attribute) {
    std::vector<int> values;
    for (int i = 0; i < ippGetCount(attribute); ++i) values.push_back(ippGetInteger(attribute, i));
    return values;
}

}  // namespace

int keepWaiting(http_t *, void *answerWait) {
    const auto *wait = static_cast<const AnswerWait *>(answerWait);
    // Either a stop request or a passed deadline ends the wait; libcups asks again after each
    // further timeout as long as this returns 1.
    return stopRequested() == StopLevel::none && std::chrono::steady_clock::now() < wait->deadline ? 1 : 0;
}

std::vector<std::string> ippStrings(ipp_attribute_t *attribute) {
    std::vector<std::string> values;
    for (int i = 0; i < ippGetCount(attribute); ++i) {
        const char *value = ippGetString(attribute, i, nullptr);
        // A null value still takes a place, so that index i means the same marker in parallel
        // lists such as names and levels.
        values.emplace_back(value != nullptr ? value : "");
    }
    return values;
}

void readStateAttribute(ipp_attribute_t *a, std::string_view key, QueueAttributes *into) {
    if (key == "printer-state") into->state = ippGetInteger(a, 0);
    if (key == "printer-state-reasons") into->reasons = ippStrings(a);
    // front() needs at least one value, hence the count check.
    if (key == "printer-state-message" && ippGetCount(a) > 0) into->message = ippStrings(a).front();
    if (key == "printer-is-accepting-jobs") into->accepting = ippGetBoolean(a, 0) != 0;
    if (key == "marker-names") into->markerNames = ippStrings(a);
    if (key == "marker-colors") into->markerColors = ippStrings(a);
    if (key == "marker-types") into->markerTypes = ippStrings(a);
    if (key == "marker-levels") into->markerLevels = integers(a);
    if (key == "marker-low-levels") into->markerLowLevels = integers(a);
    if (key == "marker-high-levels") into->markerHighLevels = integers(a);
}

}  // namespace vorl::host
