// The entry point of the module vorl-line-editor.so (terminal_module.h):
// this module's line_reader.cpp, built with libedit.
#include <cstdio>

#include "apps/vorl/line_reader.h"

extern "C" __attribute__((visibility("default"))) vorl::app::LineReader *vorlOpenLineEditor(FILE *in, FILE *out,
                                                                                            const char *charset) {
    return vorl::app::openLineEditor(in, out, charset).release();
}
