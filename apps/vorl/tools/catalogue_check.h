// Checks a message catalogue the way the plug-in's loader will read it and
// reports, compiler style, everything that the loader would silently read
// otherwise than the translator meant. Works on bytes alone: no file, no
// plug-in. Any input is safe to give it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorl::tools {

enum class Severity { Note, Warning, Error };

struct Diagnostic {
    std::string file;
    size_t line = 0;    // from 1; 0 for the file as a whole
    size_t column = 0;  // byte column from 1
    Severity severity = Severity::Error;
    std::string message;
};

// "FILE:LINE:COLUMN: error: message" ("FILE: warning: ..." for the file).
std::string formatDiagnostic(const Diagnostic &diagnostic);

// The diagnostics in file order, file-wide ones last. knownTexts are the
// plug-in's texts: keys are matched against them and each is looked for in
// every column. With no known texts the keys are not matched, and the texts
// looked for are the catalogue's own keys.
std::vector<Diagnostic> checkCatalogue(std::string_view fileName, std::span<const uint8_t> bytes,
                                       const std::vector<std::string> &knownTexts);

size_t countSeverity(const std::vector<Diagnostic> &diagnostics, Severity severity);

}  // namespace vorl::tools
