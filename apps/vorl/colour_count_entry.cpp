// The entry point of the module vorl-terminfo.so (terminal_module.h): this
// module's terminal_colours.cpp, built with libtinfo.
#include "apps/vorl/terminal_colours.h"

extern "C" __attribute__((visibility("default"))) long vorlTerminalColourCount(const char *term) {
    return vorl::app::terminalColourCount(term);
}
