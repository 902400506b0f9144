// The program's modules: shared objects that carry what only some
// subcommands need together with the libraries only those need (CUPS queues
// in vorl-cups.so, the prompt's line editing in vorl-line-editor.so, the
// terminal's colour count in vorl-terminfo.so), loaded with dlopen when first needed, so that
// every other run starts without mapping those libraries.
//
// A module takes the toolkit's functions from the program that loads it:
// the program exports the namespace vorl::host (apps/vorl/toolkit.exports)
// and the module does not link vorl_hostlib, so there is one stop request
// and one translation state. A module is never unloaded.
#pragma once

#include <string_view>

#include "hostlib/core/error.h"

namespace vorl::host {

// The entry point entry of the module file (programModulePath(file)),
// loading the module the first time. Null with *error (of the given kind)
// naming the module and what dlopen or dlsym said.
void *programModuleEntry(std::string_view file, const char *entry, ErrorKind kind, Error *error);

}  // namespace vorl::host
