/*
 * Scans the bytes into fields and lines, then lets checkLayout and checkRecords append their
 * findings to one vector through a CheckContext. The context holds references, so the scan and the
 * vector must outlive it. Records are checked only when checkLayout returns true, and the joined
 * list is sorted by position at the end.
 */
#include "apps/vorl/tools/catalogue_check.h"

#include <algorithm>

#include "apps/vorl/tools/check_context.h"
#include "hostlib/text/visible_text.h"

namespace vorl::tools {

namespace {

const char *severityName(Severity severity) {
    switch (severity) {
        case Severity::Note:
            return "note";
        case Severity::Warning:
            return "warning";
        case Severity::Error:
            break;
    }
    return "error";
}

}  // namespace

std::string formatDiagnostic(const Diagnostic &diagnostic) {
    std::string out = host::visibleText(diagnostic.file) + ":";
    if (diagnostic.line != 0) out += std::to_string(diagnostic.line) + ":" + std::to_string(diagnostic.column) + ":";
    return out + " " + severityName(diagnostic.severity) + ": " + host::visibleText(diagnostic.message);
}

std::vector<Diagnostic> checkCatalogue(std::string_view fileName, std::span<const uint8_t> bytes,
                                       const std::vector<std::string> &knownTexts) {
    std::vector<Diagnostic> diagnostics;
    const CatalogueScan scan = scanCatalogue(bytes);
    const CheckContext context{fileName, scan, diagnostics};
    if (checkLayout(context, bytes)) {
        // The size test comes first, so a shorter file is not indexed past its end. The error
        // count passed below is taken before checkRecords runs, so it covers layout errors alone.
        const bool marked = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
        // Until the errors are fixed most texts miss their records; naming each says nothing more.
        checkRecords(context, knownTexts, marked, countSeverity(diagnostics, Severity::Error) == 0);
    }
    std::stable_sort(diagnostics.begin(), diagnostics.end(), [](const Diagnostic &a, const Diagnostic &b) {
        // Line 0 (the whole file) sorts last.
        return std::make_pair(a.line - 1, a.column) < std::make_pair(b.line - 1, b.column);
    });
    return diagnostics;
}

size_t countSeverity(const std::vector<Diagnostic> &diagnostics, Severity severity) {
    return static_cast<size_t>(std::count_if(diagnostics.begin(), diagnostics.end(),
                                             [severity](const Diagnostic &d) { return d.severity == severity; }));
}

}  // namespace vorl::tools
