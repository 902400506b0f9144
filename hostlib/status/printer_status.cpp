/*
 * Converts what different sources say of a printer into one PrinterStatus: CUPS attributes, the
 * status bits of a USB printer port, or the settings of the virtual printer. Each conversion
 * begins with started(), which stamps the source and the time, then fills in state, reasons and
 * supplies. Input that does not fit is left out and, in most cases, mentioned in the notes, so a
 * conversion always returns a status. applyVirtualState edits a status that already exists. The
 * name functions and the helpers for reasons and special levels at the end also serve code outside
 * this unit.
 */
#include "hostlib/status/printer_status.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#include "hostlib/text/bounded_text.h"
#include "hostlib/text/i18n.h"
#include "hostlib/text/visible_text.h"

namespace vorl::host {

namespace {

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// "#rrggbb" in lower case from "#RRGGBB" or the first colour of a
// multi-coloured supply ("#RRGGBB#RRGGBB"); none for anything else.
std::optional<std::string> rgbColour(std::string_view text) {
    // The length is tested first, so the six digits and the eighth character are read only if
    // present. "#FF0000#00FF00" gives "#ff0000", while "#FF00001" is refused because its eighth
    // character starts no second colour.
    if (text.size() < 7 || text[0] != '#' || !std::all_of(text.begin() + 1, text.begin() + 7, isHex) ||
        (text.size() > 7 && text[7] != '#')) {
        return std::nullopt;
    }
    std::string colour(text.substr(0, 7));
    for (char &c : colour) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return colour;
}

// Null past the end of the list. This lets lists of unequal length be read with one index, each
// supply taking what there is for it. The pointer is valid only while the vector is unchanged.
template <typename T>
const T *at(const std::vector<T> &values, size_t i) {
    return i < values.size() ? &values[i] : nullptr;
}

// A level the printer gave, as a meaning, or false when it is out of range.
bool takeLevel(int value, Supply *supply) {
    // The special values are negative and would fail the range check below, so they must be taken
    // first. When the result is false, supply is left as it was.
    if (takeSpecialLevel(value, supply)) return true;
    if (value < 0 || value > 100) return false;
    supply->meaning = LevelMeaning::percent;
    supply->level = value;
    return true;
}

std::string supplyLabel(const Supply &supply, size_t index) {
    return supply.name.empty() ? format(_("supply %1$s"), {std::to_string(index + 1)}) : visibleText(supply.name);
}

// The time is that of the conversion, so a status should be built right after its source was read.
PrinterStatus started(StatusSource source) {
    PrinterStatus status;
    status.source = source;
    status.readAt = std::chrono::system_clock::now();
    return status;
}

}  // namespace

PrinterStatus statusFromAttributes(const QueueAttributes &attributes) {
    PrinterStatus status = started(StatusSource::cups);
    // The numbers are IPP's printer-state values: 3 idle, 4 processing, 5 stopped.
    switch (attributes.state) {
        case 3:
            status.state = PrinterState::idle;
            break;
        case 4:
            status.state = PrinterState::processing;
            break;
        case 5:
            status.state = PrinterState::stopped;
            break;
        default:
            status.state = PrinterState::unknown;
    }
    size_t skippedReasons = 0;
    for (const std::string &reason : attributes.reasons) {
        // "none" is IPP's way of saying that there is no reason, so it must not be listed as one.
        if (reason.empty() || reason == "none") continue;
        // An overlong reason is dropped whole, as a shortened keyword would no longer match any
        // known one. Those past the limit are only counted, for the single note below.
        if (status.reasons.size() >= kReasonLimit || reason.size() > kKeywordLimit) {
            ++skippedReasons;
            continue;
        }
        if (std::find(status.reasons.begin(), status.reasons.end(), reason) == status.reasons.end())
            status.reasons.push_back(reason);
    }
    if (skippedReasons > 0) {
        status.notes.push_back(
            format(P_("%1$s state reason was left out", "%1$s state reasons were left out", skippedReasons),
                   {std::to_string(skippedReasons)}));
    }
    status.message = bounded(attributes.message, kStatusTextLimit);
    status.accepting = attributes.accepting;

    // The names say how many supplies there are; without names, the levels.
    const size_t count =
        attributes.markerNames.empty() ? attributes.markerLevels.size() : attributes.markerNames.size();
    // An empty list counts as not given, not as uneven. With four names, three levels are uneven,
    // but no colours at all are not.
    const auto uneven = [count](size_t size) { return size != 0 && size != count; };
    // One note covers all the lists. Missing levels are tested separately, because uneven() lets
    // an empty list pass and a supply without a level is worth a note.
    if (uneven(attributes.markerNames.size()) || uneven(attributes.markerLevels.size()) ||
        uneven(attributes.markerColors.size()) || uneven(attributes.markerTypes.size()) ||
        uneven(attributes.markerLowLevels.size()) || uneven(attributes.markerHighLevels.size()) ||
        (count > 0 && attributes.markerLevels.empty())) {
        status.notes.push_back(
            _("the printer's lists of supplies differ in length: what a supply lacks is shown as unknown"));
    }
    for (size_t i = 0; i < count && i < kSupplyLimit; ++i) {
        Supply supply;
        if (const std::string *name = at(attributes.markerNames, i)) supply.name = bounded(*name, kStatusTextLimit);
        if (const std::string *type = at(attributes.markerTypes, i)) supply.type = bounded(*type, kKeywordLimit);
        if (const std::string *colour = at(attributes.markerColors, i)) {
            supply.color = rgbColour(*colour);
            // An empty colour and "none" are legitimate ways to give no colour, so they bring no
            // note. Other text that is not a colour is quoted, shortened to keep the note
            // readable.
            if (!supply.color && !colour->empty() && *colour != "none") {
                status.notes.push_back(format(_("%1$s: the colour \"%2$s\" is not #rrggbb and is not shown"),
                                              {supplyLabel(supply, i), visibleText(bounded(*colour, 32))}));
            }
        }
        // A supply with a refused level stays in the list, so the labels by number still match the
        // printer's order.
        if (const int *level = at(attributes.markerLevels, i); level != nullptr && !takeLevel(*level, &supply)) {
            status.notes.push_back(format(_("%1$s: the level %2$s is out of range and is shown as unknown"),
                                          {supplyLabel(supply, i), std::to_string(*level)}));
        }
        // The thresholds are optional hints. A value outside 0 to 100, such as -1, leaves the
        // threshold unset without a note.
        if (const int *low = at(attributes.markerLowLevels, i); low != nullptr && *low >= 0 && *low <= 100)
            supply.lowLevel = *low;
        if (const int *high = at(attributes.markerHighLevels, i); high != nullptr && *high >= 0 && *high <= 100)
            supply.highLevel = *high;
        status.supplies.push_back(std::move(supply));
    }
    // count comes from the printer's lists, not from status.supplies, which the loop has cut at
    // the limit.
    if (count > kSupplyLimit) {
        status.notes.push_back(
            format(P_("%1$s more supply is not shown", "%1$s more supplies are not shown", count - kSupplyLimit),
                   {std::to_string(count - kSupplyLimit)}));
    }
    return status;
}

// Paper out is signalled by a set bit, the other two conditions by a cleared one. With only
// kLpSelected and kLpNoError set there is no reason and the printer is idle; bits of 0 give
// "offline-report" and "other-error", and the printer counts as stopped.
PrinterStatus statusFromLpStatus(int bits) {
    PrinterStatus status = started(StatusSource::usblp);
    if ((bits & kLpPaperOut) != 0) status.reasons.emplace_back("media-empty-error");
    if ((bits & kLpSelected) == 0) status.reasons.emplace_back("offline-report");
    if ((bits & kLpNoError) == 0) status.reasons.emplace_back("other-error");
    // The port says nothing of a job under way.
    status.state = status.reasons.empty() ? PrinterState::idle : PrinterState::stopped;
    return status;
}

PrinterStatus virtualPrinterStatus(std::string_view levels) {
    PrinterStatus status = started(StatusSource::virtualPrinter);
    status.state = PrinterState::idle;
    status.accepting = true;
    struct Ink {
        const char *key;
        const char *name;
        const char *colour;
        int level;
    };
    // The supplies are added in the order of this array, and the overrides below find a supply by
    // its position here. Both must stay in step.
    const std::array<Ink, 4> inks{{{"black", "Black", "#000000", 80},
                                   {"cyan", "Cyan", "#00ffff", 70},
                                   {"magenta", "Magenta", "#ff00ff", 60},
                                   {"yellow", "Yellow", "#ffff00", 50}}};
    for (const Ink &ink : inks) {
        Supply supply;
        supply.name = ink.name;
        supply.color = ink.colour;
        supply.type = "ink-cartridge";
        supply.meaning = LevelMeaning::percent;
        supply.level = ink.level;
        supply.lowLevel = 5;
        supply.highLevel = 100;
        status.supplies.push_back(std::move(supply));
    }
    size_t notes = 0;
    // Reads NAME=LEVEL items separated by commas and changes only the inks named.
    // "cyan=15,black=-3" sets cyan to 15 percent and black to some remaining, while magenta and
    // yellow keep 60 and 50. Empty items are skipped, and a later item for the same ink replaces
    // an earlier one.
    while (!levels.empty()) {
        const size_t comma = levels.find(',');
        const std::string_view item = levels.substr(0, comma);
        levels = comma == std::string_view::npos ? std::string_view() : levels.substr(comma + 1);
        if (item.empty()) continue;
        const size_t equals = item.find('=');
        std::string key(item.substr(0, equals));
        for (char &c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const auto ink = std::find_if(inks.begin(), inks.end(), [&](const Ink &i) { return key == i.key; });
        int value = 0;
        // An item without an equals sign gets an empty number and is refused below, even when its
        // name is that of an ink.
        const std::string_view number = equals == std::string_view::npos ? "" : item.substr(equals + 1);
        const auto [end, failed] = std::from_chars(number.data(), number.data() + number.size(), value);
        // The level is tried on a scratch supply, so a refused item leaves the ink's preset level
        // alone.
        Supply parsed;
        if (ink == inks.end() || number.empty() || failed != std::errc() || end != number.data() + number.size() ||
            !takeLevel(value, &parsed)) {
            // Only the first few are said: the variable is the person's own.
            if (notes++ < 4) {
                status.notes.push_back(
                    format(_("%1$s: \"%2$s\" is not NAME=LEVEL with a name of %3$s and a level "
                             "of -3 to 100; left out"),
                           {kVirtualLevelsVariable, visibleText(bounded(item, 64)), "black, cyan, magenta, yellow"}));
            }
            continue;
        }
        Supply &supply = status.supplies[static_cast<size_t>(ink - inks.begin())];
        // Both fields are copied, so that a special meaning such as -3 does not keep the preset
        // percentage beside it.
        supply.meaning = parsed.meaning;
        supply.level = parsed.level;
    }
    return status;
}

// Applies comma-separated words to an existing status. "stopped,media-jam-error,not-accepting"
// sets the state, adds one reason and clears accepting. If several states are given the last one
// wins, and a word that is neither a state nor "not-accepting" is tried as a reason.
void applyVirtualState(std::string_view state, PrinterStatus *status) {
    static constexpr std::array<std::pair<std::string_view, PrinterState>, 3> kStates{
        {{"idle", PrinterState::idle}, {"processing", PrinterState::processing}, {"stopped", PrinterState::stopped}}};
    size_t notes = 0;
    while (!state.empty()) {
        const size_t comma = state.find(',');
        const std::string_view item = state.substr(0, comma);
        state = comma == std::string_view::npos ? std::string_view() : state.substr(comma + 1);
        if (item.empty()) continue;
        const auto named = std::find_if(kStates.begin(), kStates.end(), [&](const auto &s) { return s.first == item; });
        // Only lower-case letters, digits and hyphens pass, the usual spelling of IPP keywords, so
        // "Media-Jam" is refused.
        const bool keyword = item.size() <= kKeywordLimit && std::all_of(item.begin(), item.end(), [](char c) {
                                 return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
                             });
        if (named != kStates.end()) {
            status->state = named->second;
        } else if (item == "not-accepting") {
            status->accepting = false;
        } else if (keyword && item.front() != '-' && status->reasons.size() < kReasonLimit) {
            status->reasons.emplace_back(item);
        } else if (notes++ < 4) {
            status->notes.push_back(format(_("%1$s: \"%2$s\" is no state and no state reason keyword; left out"),
                                           {kVirtualStateVariable, visibleText(bounded(item, 64))}));
        }
    }
}

const char *printerStateName(PrinterState state) {
    switch (state) {
        case PrinterState::idle:
            return "idle";
        case PrinterState::processing:
            return "processing";
        case PrinterState::stopped:
            return "stopped";
        case PrinterState::unknown:
            break;
    }
    // Reached for unknown and for a value outside the enumeration, so the result is never null.
    return "unknown";
}

const char *statusSourceName(StatusSource source) {
    switch (source) {
        case StatusSource::cups:
            return "cups";
        case StatusSource::usblp:
            return "usblp";
        case StatusSource::virtualPrinter:
            return "virtual";
        case StatusSource::ipp:
            return "ipp";
        case StatusSource::snmp:
            return "snmp";
        case StatusSource::none:
            break;
    }
    return "none";
}

const char *levelMeaningName(LevelMeaning meaning) {
    switch (meaning) {
        case LevelMeaning::notAvailable:
            return "not-available";
        case LevelMeaning::unknown:
            return "unknown";
        case LevelMeaning::someRemaining:
            return "some-remaining";
        case LevelMeaning::percent:
            break;
    }
    // Null for percent, where the number itself is the answer. Callers have to test for null
    // before using the result as text.
    return nullptr;
}

std::string_view reasonBase(std::string_view keyword, ReasonSeverity *severity) {
    *severity = ReasonSeverity::report;
    for (const auto &[suffix, level] : {std::pair{std::string_view("-error"), ReasonSeverity::error},
                                        std::pair{std::string_view("-warning"), ReasonSeverity::warning},
                                        std::pair{std::string_view("-report"), ReasonSeverity::report}}) {
        // The length must exceed the suffix, so a bare "-error" is returned whole and the base is
        // never empty for it. "media-jam-error" gives "media-jam" with severity error, and
        // "media-low", having no suffix, stays whole as a report. The result is a view into
        // keyword, whose text must outlive it.
        if (keyword.size() > suffix.size() && keyword.ends_with(suffix)) {
            *severity = level;
            return keyword.substr(0, keyword.size() - suffix.size());
        }
    }
    return keyword;
}

// Sets only the meaning and leaves supply->level alone. False means an ordinary number or an
// unknown negative one, which the caller must still check against its own range.
bool takeSpecialLevel(int value, Supply *supply) {
    switch (value) {
        case -1:
            supply->meaning = LevelMeaning::notAvailable;
            return true;
        case -2:
            supply->meaning = LevelMeaning::unknown;
            return true;
        case -3:
            supply->meaning = LevelMeaning::someRemaining;
            return true;
        default:
            return false;
    }
}

}  // namespace vorl::host
