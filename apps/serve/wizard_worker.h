// The one thread that drives the plug-in for the web wizard: it waits for a
// browser to start a command and runs it with the toolkit's driver, whose
// chooser waits for the browser's answer to each page. A stop (asked for,
// or the server ending) takes effect at the next page, never inside a
// perform call.
#pragma once

#include <functional>
#include <memory>

#include "error.h"
#include "page_view.h"
#include "printer_output.h"
#include "run_state.h"
#include "session.h"

namespace vorl::serve {

// Opens the output for one wizard run (each run gets its own capture or a
// freshly opened device); null with *error when it cannot be opened.
using OutputOpener = std::function<std::unique_ptr<host::PrinterOutput>(const CommandHandler &, host::Error *)>;

struct WorkerSetup {
    host::Session *session = nullptr;
    OutputOpener openOutput;
    ImageLookup images;
};

// Runs wizards until the state shuts down; returns when no wizard runs.
void runWorker(const WorkerSetup &setup, RunState &state);

}  // namespace vorl::serve
