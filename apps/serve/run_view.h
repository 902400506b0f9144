// What the web wizard sees of a run: the engine's threaded adapter
// (hostlib/run/threaded_presenter.h) under the names the server's pages
// use, and the browser's answer read from a posted form.
#pragma once

#include <optional>

#include "apps/serve/http_request.h"
#include "hostlib/run/page_view.h"
#include "hostlib/run/threaded_presenter.h"
#include "hostlib/session/choice.h"

namespace vorl::serve {

using RunState = host::ThreadedPresenter;
using host::CommandEntry;
using host::EndReport;
using host::ImageLookup;
using host::ImageRef;
using host::JobProgress;
using host::LanguageSwitch;
using host::PageView;
using host::Phase;
using host::SessionLanguage;
using host::Snapshot;

// The answer in a posted form ("button", "radio", "picker1".."pickerN"):
// each field must be a number the page offers; a radio button or picker the
// form leaves out keeps the page's current value. Nullopt for anything else,
// also for a blocked button.
std::optional<host::Choice> readAnswer(const PageView &view, const Fields &form);

}  // namespace vorl::serve
