// The plug-in kept loaded for a whole test, so that the page records a walk
// returns stay valid after the walk's own host has let it go.
#pragma once

#include "hostlib/session/page_walk.h"
#include "hostlib/session/plugin.h"
#include "tests/support/test_host.h"

namespace vorl::test {

struct LoadedPlugin {
    std::unique_ptr<vorl::host::Plugin> plugin = vorl::test::loadPlugin();
};

// Every text field of the walked pages, in a fixed order, as they read now.
std::vector<std::string> fieldTexts(const vorl::host::WizardMap &map);

}  // namespace vorl::test
