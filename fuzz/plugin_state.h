// Invariants of the plug-in's process-wide state that a host relies on,
// checked from inside (the fuzzers link the plug-in's objects).
#pragma once

#include <span>

#include "tests/support/test_host.h"
#include "vorl.h"

namespace vorl::fuzz::state {

// The eleven page records of the three wizards.
std::span<Parameter *const> pages();

// Puts back the choices the page records carry at load, so that each input
// runs from the same state whatever the inputs before it wrote.
void restoreHostChoices();

// Every text field designates its built-in text or the translation that the
// live table's first entry with that key gives.
void checkTexts();

// Each sample image path is null or a whole string in a block the host
// handed out and has not had back.
void checkImagePaths(const vorl::test::Allocator &allocator);

// Live are exactly the context block, its slot array, the slots' copies and
// the copies the images show: nothing leaks before release, nothing shown is
// freed.
void checkLiveBlocks(const vorl::test::Allocator &allocator);

// After vorlRelease: no context, every text English, no image path, every
// block returned exactly once.
void checkReleased(const vorl::test::Allocator &allocator);

}  // namespace vorl::fuzz::state
