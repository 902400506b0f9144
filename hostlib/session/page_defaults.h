// The choices a page starts at each time a host shows it: the button and the
// radio button its record held when this process first met it, and every
// picker at its defaultValue. The plug-in never resets its records, and they
// stay where they are while it is loaded (plugin.h), so whatever one run
// wrote would otherwise be what the next run shows: a cleaning's Start as
// the default of the next cleaning, the black reading as the color's.
#pragma once

#include "hostlib/session/choice.h"
#include "vorl.h"

namespace vorl::host {

// Remembers the button and radio button page holds now, unless it was met
// before: the first values stay. Safe from any thread.
void rememberPageDefaults(const Parameter &page);

// The choice the page starts at (remembering it first when page is new).
Choice pageDefaults(const Parameter &page);

// Writes pageDefaults(page) into page.
void startAtDefaults(Parameter &page);

}  // namespace vorl::host
