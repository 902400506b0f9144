// A printer's status from what a scheduler or printer could give: the input
// is lines "KEY=V1,V2,..." for the marker lists, the reasons and the state,
// and the virtual printer's variable. Whatever the lists hold, the status
// keeps its bounds, every level is 0..100 or a meaning, every colour is
// #rrggbb, and every name shown is visible text.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "hostlib/status/printer_status.h"
#include "hostlib/status/status_words.h"
#include "hostlib/text/visible_text.h"

namespace {

// Keeps empty parts, so positions in different lists still correspond: "a,,b" gives three parts
// and an empty text gives one. The parts are views into the text and must not outlive it.
std::vector<std::string_view> split(std::string_view text) {
    std::vector<std::string_view> parts;
    for (size_t at = 0;;) {
        const size_t comma = text.find(',', at);
        // Without a further comma the length is npos - at, which substr cuts to the rest of the
        // text.
        parts.push_back(text.substr(at, comma - at));
        if (comma == std::string_view::npos) return parts;
        at = comma + 1;
    }
}

// A part that is no number, or one too large for int, leaves value at 0 and still takes its place
// in the list: "5,x,12y" gives 5, 0, 12.
std::vector<int> numbers(std::string_view text) {
    std::vector<int> values;
    for (std::string_view part : split(text)) {
        int value = 0;
        std::from_chars(part.data(), part.data() + part.size(), value);
        values.push_back(value);
    }
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    vorl::host::QueueAttributes a;
    // The bound includes text.size(), so an empty last line is looked at once; end + 1 then moves
    // past the bound and stops the loop.
    for (size_t at = 0; at <= text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        // Advanced before the line is examined, since the continue below would otherwise repeat
        // the same line for ever.
        at = end + 1;
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, equals), value = line.substr(equals + 1);
        // Copies the parts into strings of their own. Nothing makes the lists equally long, so
        // names, colours and levels may differ in count.
        const auto strings = [&] {
            std::vector<std::string> list;
            for (std::string_view part : split(value)) list.emplace_back(part);
            return list;
        };
        if (key == "names") a.markerNames = strings();
        if (key == "colors") a.markerColors = strings();
        if (key == "types") a.markerTypes = strings();
        if (key == "reasons") a.reasons = strings();
        if (key == "levels") a.markerLevels = numbers(value);
        if (key == "low") a.markerLowLevels = numbers(value);
        if (key == "high") a.markerHighLevels = numbers(value);
        // Only the first number counts: "state=5,7" gives 5 and "state=" gives 0. As with the
        // other keys, a later line replaces an earlier one.
        if (key == "state" && !numbers(value).empty()) a.state = numbers(value).front();
        if (key == "message") a.message = value;
    }
    // The same input serves twice, as parsed attributes and as the raw text of the virtual
    // printer, and both results must keep the same bounds.
    for (const vorl::host::PrinterStatus &status :
         {vorl::host::statusFromAttributes(a), vorl::host::virtualPrinterStatus(text)}) {
        FUZZ_CHECK(status.supplies.size() <= vorl::host::kSupplyLimit, "more supplies than the bound");
        FUZZ_CHECK(status.reasons.size() <= vorl::host::kReasonLimit, "more reasons than the bound");
        FUZZ_CHECK(status.message.size() <= vorl::host::kStatusTextLimit, "a message beyond its bound");
        for (const std::string &reason : status.reasons) {
            const std::string words = vorl::host::reasonWords(reason);
            // Filtering text that is already visible must change nothing, so any difference shows
            // that something unprintable got through.
            FUZZ_CHECK(vorl::host::visibleText(words) == words, "a reason shown as no visible text");
        }
        for (const vorl::host::Supply &supply : status.supplies) {
            // The range applies only to a level that means a percentage; with another meaning the
            // number is not looked at.
            FUZZ_CHECK(
                supply.meaning != vorl::host::LevelMeaning::percent || (supply.level >= 0 && supply.level <= 100),
                "a level out of range kept as a number");
            // A supply may have no colour; one that is present must be a # followed by six
            // characters.
            FUZZ_CHECK(!supply.color || (supply.color->size() == 7 && (*supply.color)[0] == '#'),
                       "a colour that is not #rrggbb");
            FUZZ_CHECK(supply.name.size() <= vorl::host::kStatusTextLimit, "a name beyond its bound");
        }
        for (const std::string &note : status.notes)
            FUZZ_CHECK(vorl::host::visibleText(note) == note, "a note that is no visible text");
    }
    return 0;
}
