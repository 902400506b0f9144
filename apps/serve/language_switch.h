// Switching the web wizard's language between wizards: the plug-in's
// session is started again with the new catalogue column (its texts), and
// the program's own messages follow it (gettext). Called on the worker's
// thread alone, while no wizard runs and no page is being worded.
#pragma once

#include <cstdint>
#include <vector>

#include "apps/serve/run_view.h"
#include "hostlib/session/session.h"

namespace vorl::serve {

// The session's commands as the start page lists them.
std::vector<CommandEntry> commandEntries(const host::Session &session);

// The hook for RunState::setLanguage, for a session running in column.
// When the plug-in refuses the new column, the session is started again in
// the column it ran in, and the hook says why.
LanguageSwitch languageSwitch(host::Session &session, int32_t column);

}  // namespace vorl::serve
