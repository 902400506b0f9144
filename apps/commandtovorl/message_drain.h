// The scheduler takes the job's state message from the filter's standard
// error, a pipe it shares with the backend, and its exit status from
// waitpid. When it reaps the filter before it has read the pipe, the job
// says "Filter failed" and the filter's own ERROR: line comes too late to
// replace it. waitForMessagesRead() is called last before exiting.
#pragma once

#include <chrono>

namespace vorl::cups {

// Flushes standard error and, when it is a pipe, waits until its reader has
// taken every byte written to it (at most limit): the scheduler then has
// read the last line before it sees the filter end.
void waitForMessagesRead(std::chrono::milliseconds limit = std::chrono::milliseconds(3000));

}  // namespace vorl::cups
