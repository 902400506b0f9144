// The host program's stream decoder and catalogue checker on arbitrary
// bytes: no crash, no read out of bounds, no endless loop, and results that
// stay inside the input (entries in order and within the stream, problems
// and diagnostics at places that exist, diagnostics in file order).
#include <algorithm>
#include <string>
#include <vector>

#include "apps/vorl/tools/catalogue_check.h"
#include "commands/text_registry.h"
#include "hostlib/text/decode.h"
#include "fuzz/fuzz_check.h"

namespace {

void checkListing(std::span<const uint8_t> bytes) {
    const vorl::host::decode::Listing listing = vorl::host::decode::decode(bytes);
    FUZZ_CHECK(listing.size == bytes.size(), "the decoder did not account for every byte");
    size_t end = 0;
    for (const vorl::host::decode::Entry &entry : listing.entries) {
        FUZZ_CHECK(entry.offset >= end, "decoded entries overlap or go back");
        FUZZ_CHECK(entry.repeat >= 1, "an entry repeats no command");
        end = entry.offset + entry.length * entry.repeat;
        FUZZ_CHECK(end <= bytes.size(), "a decoded entry runs past the stream");
    }
    for (const vorl::host::decode::Problem &problem : listing.problems) {
        FUZZ_CHECK(problem.offset <= bytes.size(), "a problem is placed past the stream");
    }
    FUZZ_CHECK(!vorl::host::decode::formatSummary(listing).empty(), "an empty summary");
    vorl::host::decode::formatListing(listing);
}

void checkDiagnostics(std::span<const uint8_t> bytes, const std::vector<std::string> &knownTexts) {
    const auto diagnostics = vorl::tools::checkCatalogue("fuzz.cat", bytes, knownTexts);
    const size_t lines = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), uint8_t{'\n'})) + 1;
    size_t lastLine = 1;
    size_t lastColumn = 0;
    bool fileWide = false;
    for (const vorl::tools::Diagnostic &diagnostic : diagnostics) {
        FUZZ_CHECK(!diagnostic.message.empty(), "a diagnostic without a message");
        FUZZ_CHECK(!vorl::tools::formatDiagnostic(diagnostic).empty(), "an empty diagnostic line");
        if (diagnostic.line == 0) {
            fileWide = true;
            continue;
        }
        FUZZ_CHECK(!fileWide, "a located diagnostic after the file-wide ones");
        FUZZ_CHECK(diagnostic.line <= lines && diagnostic.column >= 1, "a diagnostic points outside the file");
        FUZZ_CHECK(diagnostic.line > lastLine || (diagnostic.line == lastLine && diagnostic.column >= lastColumn),
                   "diagnostics out of file order");
        lastLine = diagnostic.line;
        lastColumn = diagnostic.column;
    }
}

// The texts the checker is given in use: the plug-in's built-in texts.
const std::vector<std::string> &pluginTexts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        for (const vorl::plugin::LocalizedText &text : vorl::plugin::localizedTexts()) out.emplace_back(text.builtin);
        return out;
    }();
    return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    checkListing(bytes);
    checkDiagnostics(bytes, pluginTexts());
    checkDiagnostics(bytes, {});
    return 0;
}
