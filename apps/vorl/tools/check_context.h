// Shared by the checker's two halves: the scan they read and where they
// report.
#pragma once

#include <string>
#include <vector>

#include "apps/vorl/tools/catalogue_check.h"
#include "apps/vorl/tools/catalogue_scan.h"

namespace vorl::tools {

struct CheckContext {
    std::string_view file;
    const CatalogueScan &scan;
    std::vector<Diagnostic> &out;

    void report(Severity severity, const Position &at, std::string message) const {
        out.push_back({std::string(file), at.line, at.column, severity, std::move(message)});
    }
    void reportFile(Severity severity, std::string message) const {
        out.push_back({std::string(file), 0, 0, severity, std::move(message)});
    }
};

// Bytes, lines and fields: marks, line ends, field counts, lengths, escapes.
// Returns false when the file is not worth reading as records (NUL bytes).
bool checkLayout(const CheckContext &context, std::span<const uint8_t> bytes);

// Records as the loader builds them: keys, repeats, the entry limit and
// untranslated texts (each one named only when listTexts is set).
void checkRecords(const CheckContext &context, const std::vector<std::string> &knownTexts, bool firstKeyMarked,
                  bool listTexts);

}  // namespace vorl::tools
