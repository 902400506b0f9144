// SVG through Graphviz's dot program, when it is installed.
#pragma once

#include <string>

namespace vorl::tools {

// Runs "dot -Tsvg -o outputPath" (dot found on PATH) on the DOT text.
// Returns an empty string on success, else what went wrong.
std::string renderSvg(const std::string &dot, const std::string &outputPath);

}  // namespace vorl::tools
