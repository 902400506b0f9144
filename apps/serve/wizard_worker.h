// The one thread that drives the plug-in for the web wizard: it waits for a
// browser to start a command and runs it through the toolkit's job runner,
// whose chooser waits for the browser's answer to each page. A stop (asked
// for, a signal, or the server ending) takes effect at the next page, never
// inside a perform call.
#pragma once

#include "apps/serve/page_view.h"
#include "apps/serve/run_state.h"
#include "hostlib/outputs/output_target.h"
#include "hostlib/session/session.h"

namespace vorl::serve {

struct WorkerSetup {
    host::Session *session = nullptr;
    host::OutputTarget target;  // opened afresh for each wizard run
    ImageLookup images;
};

// Runs wizards until the state shuts down; returns when no wizard runs.
void runWorker(const WorkerSetup &setup, RunState &state);

}  // namespace vorl::serve
