// What the units of vorl-cups.so that ask Get-Printer-Attributes share (a
// queue of the scheduler, a printer on the network): the wait for the
// answer, which gives up on a stop request or at its deadline, and the
// state and marker attributes read into QueueAttributes. Only those units
// include it (it brings in <cups/cups.h>).
#pragma once

#include <cups/cups.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "hostlib/cups/cups_queues.h"

namespace vorl::host {

struct AnswerWait {
    std::chrono::steady_clock::time_point deadline;
};

// The callback of httpSetTimeout, its data an AnswerWait: 0 gives up.
int keepWaiting(http_t *http, void *answerWait);

// The attribute's values as text (a missing one as "").
std::vector<std::string> ippStrings(ipp_attribute_t *attribute);

// Reads the attribute named key into *into when it is one that
// QueueAttributes holds (the printer's state, its reasons and message,
// whether it accepts jobs, the markers).
void readStateAttribute(ipp_attribute_t *attribute, std::string_view key, QueueAttributes *into);

}  // namespace vorl::host
