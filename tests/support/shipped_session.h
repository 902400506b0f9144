// The plug-in loaded and a session started on the shipped resources, as the
// tests that run wizards through the toolkit need it.
#pragma once

#include <memory>

#include "hostlib/core/error.h"
#include "hostlib/session/plugin.h"
#include "hostlib/session/resources.h"
#include "hostlib/session/session.h"
#include "tests/support/test_host.h"

namespace vorl::test {

// What a host finds in this tree: the shipped catalogue, the stand-in sheet
// data and the sample pictures.
host::Resources shippedResources();

struct ShippedSession {
    std::unique_ptr<host::Plugin> plugin = loadPlugin();
    host::Session session{*plugin};

    // Starts the session, or starts it again (as a language switch does), in
    // the catalogue's first column; false with *error.
    bool start(host::Error *error) { return session.start(0, shippedResources(), error); }
};

}  // namespace vorl::test
