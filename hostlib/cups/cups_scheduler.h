// The scheduler as the units of vorl-cups.so reach it through libcups: its
// name for messages, a connection, and its queues, listed in one request
// that asks for what `vorl devices`, `vorl list-queues` and a queue output
// need. Only those units include it (it brings in <cups/cups.h>); the
// messages are the callers' own.
#pragma once

#include <cups/cups.h>

#include <optional>
#include <string>
#include <vector>

#include "hostlib/cups/cups_queues.h"

namespace vorl::host {

// "localhost:631", or the socket's path: the scheduler libcups finds.
std::string schedulerName();

// A connection to that scheduler (5 s to connect), or null.
http_t *connectScheduler();

// What libcups said of the last request: its text, else the status's name.
std::string lastCupsError();

// Every queue of the scheduler over http, in the scheduler's order; nullopt
// when it refuses the request (*why: lastCupsError()). No queue at all is
// an empty list.
std::optional<std::vector<CupsQueue>> requestQueues(http_t *http, std::string *why);

}  // namespace vorl::host
