// Every button whose action sends printer bytes, with the page it leads to,
// the status it reports and the job the printer must receive.
#pragma once

#include <cstdint>
#include <span>

#include "tests/support/expected_jobs.h"
#include "tests/reliability/host_session.h"

namespace vorl::test::reliability {

enum class Job {
    NozzleCheck,
    HeadCleaning,
    VerticalSheet,
    BlackSheet,
    ColorSheet,
    BiDSetting,
    BlackSetting,
    ColorSetting
};

struct SendingAction {
    const char *name;
    PageId page;
    int32_t button;
    PageId next;
    int32_t status;
    Job job;
};

std::span<const SendingAction> sendingActions();

// The writes the job makes with the session's current choices and files,
// the clock at its fixed time and a host that hands out pieceSize bytes per
// read (the sheet files are read through to their ends).
vorl::test::expected::Writes expectedWrites(const Session &session, Job job, int32_t pieceSize = INT32_MAX);

}  // namespace vorl::test::reliability
