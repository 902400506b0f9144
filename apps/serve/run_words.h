// How the web wizard words a run on the engine's threaded adapter: the
// notices on a page, the question before a cleaning, the end page's lines.
// The run itself (the worker thread, the pages handed over, the answers
// checked) is the engine's (hostlib/run/threaded_presenter.h).
#pragma once

#include "apps/serve/run_view.h"
#include "hostlib/outputs/output_target.h"
#include "hostlib/session/session.h"

namespace vorl::serve {

// For the runs of session onto target; images maps a page's bitmaps to
// what the server sends.
host::ThreadedPresenter::Dressing runDressing(const host::Session &session, const host::OutputTarget &target,
                                              ImageLookup images);

}  // namespace vorl::serve
