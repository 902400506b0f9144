// A violated invariant ends the run at once, as a crash the fuzzer keeps.
#pragma once

#include <cstdio>
#include <cstdlib>

// The do/while makes the check a single statement, so it can follow an unbraced if or for. The
// condition is evaluated once, and since a failure aborts, code after a check may rely on it. The
// message must be a C string.
#define FUZZ_CHECK(condition, message)                                                                           \
    do {                                                                                                         \
        if (!(condition)) {                                                                                      \
            std::fprintf(stderr, "%s:%d: invariant broken: %s (%s)\n", __FILE__, __LINE__, message, #condition); \
            std::abort();                                                                                        \
        }                                                                                                        \
    } while (0)
