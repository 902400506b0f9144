// The web wizard as a local web application: the server, the worker that
// drives the plug-in, and the run until a stop request (SIGINT, SIGTERM,
// SIGHUP). The program's command line (apps/vorl/serve_options.cpp) starts it.
#pragma once

#include <string>

#include "apps/serve/listen_address.h"
#include "hostlib/core/error.h"
#include "hostlib/outputs/output_target.h"
#include "hostlib/session/session_start.h"

namespace vorl::serve {

struct ServeSettings {
    std::string listen;         // ADDRESS:PORT
    host::OutputTarget target;  // where every wizard's jobs go
    bool open = false;          // hand the address to the desktop's browser
    bool ignoreStatus = false;  // what the printer's status speaks against is warned about, not asked
};

// Serves until a stop request: true after the first one (the wizard under
// way ended at its next page), false with *error when the server cannot
// start (usage: the address; printer: the queue; ...) or a second stop
// request ended it at once (cancelled).
bool serve(const ServeSettings &settings, host::HostSession &host, host::Error *error);

}  // namespace vorl::serve
