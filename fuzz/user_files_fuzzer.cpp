// The files vorl keeps for the person, fed any bytes: the config file is
// read or refused at a line that exists, with its values trimmed; a history
// line that reads as an entry writes back as one line that reads the same.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "hostlib/userfiles/history.h"
#include "hostlib/userfiles/user_config.h"

namespace {

// A null optional must come with a message that places the refusal, and a config that is returned
// must hold a trimmed printer value. Both outcomes are checked, so no input passes merely by being
// refused.
void checkConfig(std::string_view text) {
    vorl::host::Error error;
    const std::optional<vorl::host::UserConfig> config = vorl::host::parseUserConfig(text, "fuzz", &error);
    if (!config) {
        FUZZ_CHECK(error.message.rfind("fuzz:", 0) == 0, "a refusal without its place");
        // Five is the length of "fuzz:", the name passed to the parser. stoul stops at the first
        // character after the digits, so "fuzz:3: x" gives 3.
        const size_t line = std::stoul(error.message.substr(5));
        size_t lines = 1;
        for (const char c : text) lines += c == '\n' ? 1 : 0;
        FUZZ_CHECK(line >= 1 && line <= lines, "a refusal at a line the file does not have");
        for (const char c : error.message) {
            // Without the cast, bytes of 0x80 and above would be negative where char is signed,
            // and UTF-8 in a message would fail.
            FUZZ_CHECK(static_cast<uint8_t>(c) >= 0x20 && c != 0x7F, "a refusal that is not one line of text");
        }
        return;
    }
    if (config->printer) {
        const std::string &value = *config->printer;
        FUZZ_CHECK(!value.empty() && value.find('\n') == std::string::npos, "a printer value over lines");
        FUZZ_CHECK(value.front() != ' ' && value.back() != ' ', "a printer value not trimmed");
    }
}

// Works as a round trip: parse, write, parse again, write again. A line that is no entry is
// skipped.
void checkHistoryLine(std::string_view line) {
    const std::optional<vorl::host::HistoryEntry> entry = vorl::host::parseHistoryLine(line);
    if (!entry) return;
    const std::string written = vorl::host::formatHistoryLine(*entry);
    FUZZ_CHECK(written.find('\n') == written.size() - 1, "an entry written as more than one line");
    size_t tabs = 0;
    for (const char c : written) tabs += c == '\t' ? 1 : 0;
    // Tabs separate fields, so n tabs mean n + 1 fields. Levels are tested first because they make
    // nine fields even when the entry has no printer.
    FUZZ_CHECK(tabs == (!entry->levels.empty() ? 8u
                        : entry->printer       ? 7u
                                               : 6u),
               "an entry written with other than its seven, eight or nine fields");
    const std::optional<vorl::host::HistoryEntry> again =
        vorl::host::parseHistoryLine(std::string_view(written).substr(0, written.size() - 1));
    FUZZ_CHECK(again.has_value(), "a written entry that does not read back");
    // The command may come back shorter but never longer, so only its size is bounded here.
    // Printer and levels are compared by presence and count; their written form is covered by the
    // next check.
    FUZZ_CHECK(again->time == entry->time && again->bytes == entry->bytes && again->end == entry->end &&
                   again->printer.has_value() == entry->printer.has_value() &&
                   again->levels.size() == entry->levels.size() && again->command.size() <= entry->command.size(),
               "a written entry that reads back otherwise");
    FUZZ_CHECK(vorl::host::formatHistoryLine(*again) == written, "writing an entry again changes it");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    checkConfig(text);
    std::string_view rest = text;
    while (!rest.empty()) {
        // Without a line feed find returns npos, which min turns into the rest's size. For "a\nb"
        // the steps remove 2 bytes, then 1, and the loop ends.
        const size_t end = std::min(rest.find('\n'), rest.size());
        checkHistoryLine(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return 0;
}
