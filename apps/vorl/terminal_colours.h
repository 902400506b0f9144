// How many colours a terminal type has: the terminfo database's "colors"
// capability (what `tput colors` prints), kept apart because the terminfo
// header defines macros with everyday names.
#pragma once

namespace vorl::app {

// The colour count of terminal type term (TERM); 0 for none, an unknown
// type or no type. Builds without terminfo (VORL_TERMINFO off) go by the
// name: "-direct" 2^24, "256color" 256, "dumb" or none 0, any other 8.
long terminalColourCount(const char *term);

}  // namespace vorl::app
