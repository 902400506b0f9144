#include "apps/vorl/terminal_colours.h"

#include <unistd.h>

#include <cstring>

#if VORL_TERMINAL_MODULE
#include "apps/vorl/terminal_module.h"
#endif
#if VORL_TERMINFO
#include <curses.h>
#include <term.h>
#endif

namespace vorl::app {

long terminalColourCount(const char *term) {
    if (term == nullptr || *term == '\0') return 0;
#if VORL_TERMINFO
    // A terminal description of its own, so that the one the line editor
    // set up stays current; the descriptor is only asked for a size.
    TERMINAL *saved = cur_term;
    int failure = 0;
    if (setupterm(term, STDERR_FILENO, &failure) != OK) {
        set_curterm(saved);
        return 0;
    }
    const int colours = tigetnum(const_cast<char *>("colors"));
    del_curterm(set_curterm(saved));
    return colours > 0 ? colours : 0;
#else
#if VORL_TERMINAL_MODULE
    // The program's copy: libtinfo comes with the module vorl-terminfo.so.
    if (const std::optional<long> colours = moduleColourCount(term)) return *colours;
#endif
    if (std::strstr(term, "-direct") != nullptr) return 1L << 24;
    if (std::strstr(term, "256color") != nullptr) return 256;
    return std::strcmp(term, "dumb") == 0 ? 0 : 8;
#endif
}

}  // namespace vorl::app
