// Marks the fourteen symbols a host looks up. The version script vorl.map
// hides everything else, and a test compares the built file's dynamic symbol
// table with that list.
#pragma once

#define VORL_EXPORT __attribute__((visibility("default")))
