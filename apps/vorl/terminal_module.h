// The terminal's libraries live in modules: libedit (line editing and
// history at the prompt) in vorl-line-editor.so, built from line_reader.cpp
// with it, and libtinfo (the terminal's colour count) in vorl-terminfo.so,
// built from terminal_colours.cpp with it. The program's own copies of those
// units are built without them and call these functions, which load the
// module the first time: a run without a prompt never maps libedit, one
// that never asks for the colour count never maps libtinfo.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "apps/vorl/line_reader.h"

namespace vorl::app {

// The modules' files and entry points.
inline constexpr const char *kLineEditorModuleFile = "vorl-line-editor.so";
inline constexpr const char *kLineEditorEntry = "vorlOpenLineEditor";
inline constexpr const char *kTerminfoModuleFile = "vorl-terminfo.so";
inline constexpr const char *kColourCountEntry = "vorlTerminalColourCount";
// charset: the terminal's character set (openLineEditor).
using LineEditorEntry = LineReader *(*)(FILE *in, FILE *out, const char *charset);
using ColourCountEntry = long (*)(const char *term);

// openLineEditor of the module; null when in or out is not a terminal (the
// module is then not loaded), the module cannot be loaded or has no line
// editing: the prompt reads plain lines.
std::unique_ptr<LineReader> moduleLineEditor(FILE *in, FILE *out, const std::string &charset);

// terminalColourCount of the module; nullopt when it cannot be loaded (the
// count then goes by the terminal type's name).
std::optional<long> moduleColourCount(const char *term);

}  // namespace vorl::app
