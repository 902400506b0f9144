// The one thread that drives the plug-in for the web wizard: it waits for a
// browser to start a command and runs it with the toolkit's driver, whose
// chooser waits for the browser's answer to each page. A stop (asked for,
// or the server ending) takes effect at the next page, never inside a
// perform call.
#pragma once

#include <functional>
#include <memory>

#include "hostlib/error.h"
#include "apps/serve/page_view.h"
#include "hostlib/printer_output.h"
#include "apps/serve/run_state.h"
#include "hostlib/session.h"

namespace vorl::serve {

// Opens the output for one wizard run (each run gets its own capture or a
// freshly opened device); null with *error when it cannot be opened.
using OutputOpener = std::function<std::unique_ptr<host::PrinterOutput>(const CommandHandler &, host::Error *)>;

// What the shipped stand-in sheet data may do: it aligns nothing, so a real
// printer never gets it (the buttons that would send it are blocked), and a
// file that gets it carries a warning not to send it to one.
enum class StandInGuard { none, warn, block };

struct WorkerSetup {
    host::Session *session = nullptr;
    OutputOpener openOutput;
    ImageLookup images;
    StandInGuard standIn = StandInGuard::none;
    std::string standInNotice;  // why, and how to give the printer's own data
};

// Runs wizards until the state shuts down; returns when no wizard runs.
void runWorker(const WorkerSetup &setup, RunState &state);

}  // namespace vorl::serve
