/*
 * Asks a network printer for its status and turns the answer into a PrinterStatus. A
 * NetworkStatusQuery is built from a host or a URI. readNetworkStatus then tries IPP, if the query
 * has an IPP URI, and goes on to SNMP when that gives nothing and an SNMP host is set. Each
 * protocol has its own conversion, but both put levels through takeLevel and add their supplies
 * through addSupplies, so limits and notes come out alike. A value that cannot be used becomes a
 * note and an unknown level, and does not make the whole status fail.
 */
#include "hostlib/status/network_status.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>

#include "hostlib/core/stop_request.h"
#include "hostlib/cups/cups_module.h"
#include "hostlib/text/bounded_text.h"
#include "hostlib/text/i18n.h"
#include "hostlib/text/visible_text.h"

namespace vorl::host {

namespace {

// The whole text must be one decimal integer that fits an int. "40" gives 40, while "40%", "+40",
// " 40", an empty text and an overflowing number give nullopt.
std::optional<int> number(std::string_view text) {
    int value = 0;
    const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || failed != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "inkCartridge" -> "ink-cartridge", as marker-types spells it.
std::string keyword(std::string_view camel) {
    std::string result;
    for (char c : bounded(camel, kKeywordLimit)) {
        if (std::isupper(static_cast<unsigned char>(c)) != 0) {
            // A capital starts a new word, except at the very beginning, so "TonerCartridge" gives
            // "toner-cartridge" with no leading hyphen. Characters other than letters, digits and
            // hyphens are dropped.
            if (!result.empty()) result += '-';
            result += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-') {
            result += c;
        }
    }
    return result;
}

// The colours a colorant name stands for (IPP's colorantname, the MIB's
// prtMarkerColorantValue).
std::optional<std::string> colorantColour(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kColours{{
        {"black", "#000000"},
        {"matte-black", "#000000"},
        {"photo-black", "#000000"},
        {"cyan", "#00ffff"},
        {"light-cyan", "#80ffff"},
        {"magenta", "#ff00ff"},
        {"light-magenta", "#ff80ff"},
        {"yellow", "#ffff00"},
        {"red", "#ff0000"},
        {"green", "#00ff00"},
        {"blue", "#0000ff"},
        {"gray", "#808080"},
    }};
    // Case and spaces are folded to the table's spelling, so "Light Cyan" finds "light-cyan". A
    // name outside the table gives no colour.
    std::string key = lower(name);
    std::replace(key.begin(), key.end(), ' ', '-');
    for (const auto &[colorant, colour] : kColours)
        if (key == colorant) return std::string(colour);
    return std::nullopt;
}

// A level of max as a meaning: the special values -1, -2, -3 as such, a
// level of a known capacity as percent; false when it cannot be one.
bool takeLevel(int level, int max, Supply *supply) {
    if (takeSpecialLevel(level, supply)) return true;
    // Set before the checks, so each early return below leaves the level unknown, whether it
    // returns true or false.
    supply->meaning = LevelMeaning::unknown;
    if (level < 0) return false;
    // A capacity the printer does not know (-1, -2): the level says nothing.
    if (max <= 0) return max == -1 || max == -2;
    // A level above the capacity is refused, not clamped to 100, and the caller reports it.
    if (level > max) return false;
    supply->meaning = LevelMeaning::percent;
    // Adding half of max rounds to the nearest percent: 2 of 3 gives (200 + 1) / 3 = 67, where
    // plain division would give 66. The product is taken in long long because level * 100 can
    // exceed an int for a large capacity.
    supply->level = static_cast<int>((static_cast<long long>(level) * 100 + max / 2) / max);
    return true;
}

// A supply without a name is called by its position counted from 1, so index 0 reads "supply 1". A
// printer's own name passes through visibleText before it goes into a note.
std::string supplyLabel(const Supply &supply, size_t index) {
    return supply.name.empty() ? format(_("supply %1$s"), {std::to_string(index + 1)}) : visibleText(supply.name);
}

// count is the number the printer listed, not supplies.size(): the callers stop converting at
// kSupplyLimit, so the vector alone could not tell how many were left out.
void addSupplies(const std::vector<Supply> &supplies, size_t count, PrinterStatus *status) {
    for (size_t i = 0; i < supplies.size() && i < kSupplyLimit; ++i) status->supplies.push_back(supplies[i]);
    if (count > kSupplyLimit) {
        status->notes.push_back(
            format(P_("%1$s more supply is not shown", "%1$s more supplies are not shown", count - kSupplyLimit),
                   {std::to_string(count - kSupplyLimit)}));
    }
}

void outOfRange(const Supply &supply, size_t index, int level, PrinterStatus *status) {
    status->notes.push_back(format(_("%1$s: the level %2$s is out of range and is shown as unknown"),
                                   {supplyLabel(supply, index), std::to_string(level)}));
}

// hrPrinterDetectedErrorState's bits, from the first byte's high bit, as
// IPP state reasons.
constexpr std::array<const char *, 16> kErrorBits{"media-low-report",
                                                  "media-empty-error",
                                                  "toner-low-report",
                                                  "toner-empty-error",
                                                  "door-open-error",
                                                  "media-jam-error",
                                                  "offline-report",
                                                  "service-needed-error",
                                                  "input-tray-missing-error",
                                                  "output-tray-missing-error",
                                                  "marker-supply-missing-error",
                                                  "output-area-almost-full-report",
                                                  "output-area-full-error",
                                                  "input-tray-empty-error",
                                                  "overdue-preventive-maintenance-report",
                                                  nullptr};

// prtMarkerSuppliesType as IPP's keyword (1 other and 2 unknown: none).
std::string snmpSupplyType(int type) {
    // The index is the MIB's type number, so the entries must keep their order and the blanks at 0
    // to 2 must stay. Type 3 gives "toner" and type 32, the last, "staples". Any number outside
    // the table gives an empty type.
    static constexpr std::array<const char *, 33> kTypes{"",
                                                         "",
                                                         "",
                                                         "toner",
                                                         "waste-toner",
                                                         "ink",
                                                         "ink-cartridge",
                                                         "ink-ribbon",
                                                         "waste-ink",
                                                         "opc",
                                                         "developer",
                                                         "fuser-oil",
                                                         "solid-wax",
                                                         "ribbon-wax",
                                                         "waste-wax",
                                                         "fuser",
                                                         "corona-wire",
                                                         "fuser-oil-wick",
                                                         "cleaner-unit",
                                                         "fuser-cleaning-pad",
                                                         "transfer-unit",
                                                         "toner-cartridge",
                                                         "fuser-oiler",
                                                         "water",
                                                         "waste-water",
                                                         "glue-water-additive",
                                                         "waste-paper",
                                                         "binding-supply",
                                                         "banding-supply",
                                                         "stitching-wire",
                                                         "shrink-wrap",
                                                         "paper-wrap",
                                                         "staples"};
    return type > 0 && static_cast<size_t>(type) < kTypes.size() ? kTypes[static_cast<size_t>(type)] : "";
}

// Where an ipp:// or ipps:// address's printer listens (port 631 unless
// given); nullopt for an authority no printer's address has (libcups then
// says what is wrong with it).
std::optional<SocketAddress> ippAddressOf(std::string_view uri) {
    // The uri must contain "://", which the caller has checked by its prefix. Without it, find
    // would return npos and the offset would be meaningless.
    std::string_view authority = uri.substr(uri.find("://") + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    // Drops a user part such as "USER@". The last @ is used, so one inside the user part does not
    // end up in the host.
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    const size_t close = authority.rfind(']');
    const size_t colon = authority.rfind(':');
    // A colon inside brackets belongs to an IPv6 address, so only one after the closing bracket
    // introduces a port. "[HOST]:8631" keeps its port, while a bare "[HOST]" gets 631 appended.
    const bool hasPort = colon != std::string_view::npos && (close == std::string_view::npos || colon > close);
    std::string value = std::string(kSocketPrefix) + std::string(authority);
    if (!hasPort) value += ":" + std::to_string(kIppPort);
    return parseSocketValue(value, nullptr);
}

// Hands the inner error to the caller and returns nullopt, so that a failing path is a single
// return statement.
std::optional<PrinterStatus> failWith(Error *error, const Error &why) {
    fail(error, why.kind, why.message);
    return std::nullopt;
}

}  // namespace

std::string snmpCommunity() {
    const char *community = std::getenv(kSnmpCommunityVariable);
    // A variable that is set but empty counts as not set.
    return community != nullptr && *community != '\0' ? community : "public";
}

NetworkStatusQuery statusQueryForHost(std::string_view host, std::chrono::milliseconds timeLimit) {
    NetworkStatusQuery query;
    std::string bare(host);
    // The query keeps the host without brackets, as snmpHost requires. socketHostPort puts them
    // back for the URI when the host is an IPv6 address.
    if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
    query.ippAddress = SocketAddress{bare, kIppPort};
    // HOST:631, an IPv6 address in brackets.
    query.ippUri = "ipp://" + socketHostPort(*query.ippAddress) + "/ipp/print";
    query.snmpHost = bare;
    query.community = snmpCommunity();
    query.timeLimit = timeLimit;
    return query;
}

std::optional<NetworkStatusQuery> statusQueryFromUri(std::string_view uri, std::string community,
                                                     std::chrono::milliseconds timeLimit, Error *error) {
    NetworkStatusQuery query;
    query.community = std::move(community);
    query.timeLimit = timeLimit;
    if (uri.starts_with("ipp://") || uri.starts_with("ipps://")) {
        query.ippUri = std::string(uri);
        // When no address can be made out, ippAddress stays unset and the URI is still accepted:
        // readNetworkStatus then skips the probe and leaves the verdict to libcups. snmpHost stays
        // empty, so SNMP is not asked for this form.
        query.ippAddress = ippAddressOf(uri);
        return query;
    }
    if (uri.starts_with("snmp://")) {
        std::string_view rest = uri.substr(7);
        // Only one trailing slash is forgiven. Any further path leaves a slash in the host or the
        // port, and both checks below refuse it.
        if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
        std::string_view host = rest;
        std::string_view port;
        if (rest.starts_with("[")) {
            const size_t close = rest.find(']');
            if (close != std::string_view::npos) {
                host = rest.substr(1, close - 1);
                // After the bracket only a colon and a port may follow: "[HOST]:1161" gives port
                // 1161. Anything else clears the host, and so does a missing closing bracket,
                // which sends the address to the usage error at the end.
                if (rest.size() > close + 1 && rest[close + 1] == ':')
                    port = rest.substr(close + 2);
                else if (rest.size() > close + 1)
                    host = {};
            } else {
                host = {};
            }
        } else if (const size_t colon = rest.rfind(':'); colon != std::string_view::npos) {
            // Without brackets the last colon separates the port, so an IPv6 address has to be
            // written in brackets here.
            host = rest.substr(0, colon);
            port = rest.substr(colon + 1);
        }
        // 0 for a port that is no number: out of range like any other.
        const int portNumber = port.empty() ? 161 : number(port).value_or(0);
        // Rejects the empty host left by a bad bracket form as well as characters that no host
        // has. The colon and the percent sign are allowed for IPv6 addresses and their zones.
        const bool plainHost = !host.empty() && host.size() <= 255 && std::all_of(host.begin(), host.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == ':' || c == '%';
        });
        // ippUri is left empty here, which makes readNetworkStatus go straight to SNMP.
        if (plainHost && portNumber > 0 && portNumber <= 65535) {
            query.snmpHost = std::string(host);
            query.snmpPort = portNumber;
            return query;
        }
    }
    fail(error, ErrorKind::usage,
         format(_("%1$s is no status address: give ipp://HOST[:PORT]/PATH, ipps://… or snmp://HOST[:PORT]"),
                {visibleText(std::string(uri))}));
    return std::nullopt;
}

// Walks the KEY=VALUE items between semicolons, in whatever order they come. Keys are matched
// without regard to case, items without an equals sign and unknown keys are skipped, and the first
// usable value of a key wins. With "type=inkCartridge;level=20;maxcapacity=50" the type becomes
// "ink-cartridge" and the level (2000 + 25) / 50 = 40 percent.
bool parsePrinterSupply(std::string_view value, Supply *supply, std::optional<int> *given) {
    std::optional<int> &level = *given;
    level.reset();
    std::optional<int> max;
    while (!value.empty()) {
        const size_t semicolon = value.find(';');
        const std::string_view item = value.substr(0, semicolon);
        value = semicolon == std::string_view::npos ? std::string_view() : value.substr(semicolon + 1);
        const size_t equals = item.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string key = lower(item.substr(0, equals));
        const std::string_view text = item.substr(equals + 1);
        if (key == "level" && !level) level = number(text);
        if (key == "maxcapacity" && !max) max = number(text);
        if (key == "type" && supply->type.empty()) supply->type = keyword(text);
        if (key == "colorantname" && !supply->color) supply->color = colorantColour(text);
    }
    // With false, *given tells the two causes apart: unset means no readable level, set means a
    // level that takeLevel refused.
    if (!level) return false;
    // Without a maxcapacity the level is taken as a percentage already, that is, as part of 100.
    return takeLevel(*level, max.value_or(100), supply);
}

PrinterStatus statusFromIppPrinter(const IppPrinterAttributes &attributes) {
    PrinterStatus status = statusFromAttributes(attributes.state);
    // statusFromAttributes marks its result as coming from CUPS, so the source has to be set after
    // it.
    status.source = StatusSource::ipp;
    // marker-… where the printer has them; else printer-supply.
    if (!status.supplies.empty() || attributes.supplies.empty()) return status;
    std::vector<Supply> supplies;
    for (size_t i = 0; i < attributes.supplies.size() && i < kSupplyLimit; ++i) {
        Supply supply;
        // Descriptions belong to supplies by position. The list may be shorter, and a supply
        // beyond its end stays unnamed and is labelled by number in notes.
        if (i < attributes.supplyDescriptions.size())
            supply.name = bounded(attributes.supplyDescriptions[i], kStatusTextLimit);
        const std::string_view value = attributes.supplies[i];
        std::optional<int> level;
        if (!parsePrinterSupply(value.substr(0, 1023), &supply, &level)) {
            if (level) {
                outOfRange(supply, i, *level, &status);
            } else {
                status.notes.push_back(format(_("%1$s: the printer gives no level that can be read; shown as unknown"),
                                              {supplyLabel(supply, i)}));
            }
            // Needed for a value without a level, where takeLevel was not reached. The supply is
            // still added, so the list keeps the printer's order and numbering.
            supply.meaning = LevelMeaning::unknown;
        }
        supplies.push_back(std::move(supply));
    }
    // The full count goes in, because the loop above stops at the limit.
    addSupplies(supplies, attributes.supplies.size(), &status);
    return status;
}

PrinterStatus statusFromSnmp(const SnmpPrinterValues &values) {
    PrinterStatus status;
    status.source = StatusSource::snmp;
    status.readAt = std::chrono::system_clock::now();
    // A missing value is treated as 2, the MIB's "unknown", and falls to the default branch. No
    // value leads to the stopped state here; trouble shows in the reasons taken from the error
    // bits.
    switch (values.printerStatus.value_or(2)) {
        case 3:
            status.state = PrinterState::idle;
            break;
        case 4:
        case 5:  // warming up
            status.state = PrinterState::processing;
            break;
        default:
            status.state = PrinterState::unknown;
    }
    // Bits count from the high bit of the first byte: bit 9 is in byte 1 under the mask 0x80 >> 1
    // = 0x40 and means "output-tray-missing-error". A short or empty string simply ends the loop
    // early, and bytes after the second are ignored.
    for (size_t bit = 0; bit < values.errorState.size() * 8 && bit < kErrorBits.size(); ++bit) {
        const auto byte = static_cast<unsigned char>(values.errorState[bit / 8]);
        if ((byte & (0x80U >> (bit % 8))) != 0 && kErrorBits[bit] != nullptr) {
            if (std::find(status.reasons.begin(), status.reasons.end(), kErrorBits[bit]) == status.reasons.end())
                status.reasons.emplace_back(kErrorBits[bit]);
        }
    }
    std::vector<Supply> supplies;
    for (size_t i = 0; i < values.supplies.size() && i < kSupplyLimit; ++i) {
        const SnmpSupply &row = values.supplies[i];
        Supply supply;
        supply.name = bounded(row.description, kStatusTextLimit);
        supply.type = snmpSupplyType(row.type);
        // Colours come from a separate table, joined by index. A colorantIndex of 0 or less refers
        // to no row, so such a supply gets no colour.
        for (const SnmpColorant &colorant : values.colorants)
            if (row.colorantIndex > 0 && colorant.index == row.colorantIndex)
                supply.color = colorantColour(colorant.value);
        // The level is judged against the row's own capacity: 30 of 120 becomes 25 percent. A
        // refused level adds a note, and the supply is kept as unknown.
        if (!takeLevel(row.level, row.maxCapacity, &supply)) outOfRange(supply, i, row.level, &status);
        supplies.push_back(std::move(supply));
    }
    addSupplies(supplies, values.supplies.size(), &status);
    return status;
}

// Works in two stages that share no error object: the outcome of the IPP stage survives only as
// the text in ippWhy. That text is joined to the error if SNMP fails too, or becomes a note if
// SNMP succeeds.
std::optional<PrinterStatus> readNetworkStatus(const NetworkStatusQuery &query, Error *error) {
    // Why IPP gave no status, when SNMP is asked after it.
    std::string ippWhy;
    if (!query.ippUri.empty()) {
        Error why;
        std::optional<IppPrinterAttributes> attributes;
        // Whether anything listens for IPP there: a port that refuses is not waited out.
        const bool listens = !query.ippAddress || socketAnswers(*query.ippAddress, query.timeLimit, &why);
        if (listens) {
            // When the CUPS module cannot be had, why already holds the reason and attributes
            // stays empty, so this is handled like a printer that gave no status.
            if (const CupsFunctions *cups = cupsFunctions(&why); cups != nullptr)
                attributes = cups->readPrinterAttributes(query.ippUri, query.timeLimit, &why);
        }
        if (attributes) return statusFromIppPrinter(*attributes);
        // A stop request must end the whole query. Falling through to SNMP would make the person
        // wait for another time limit.
        if (why.kind == ErrorKind::cancelled) return failWith(error, why);
        if (query.snmpHost.empty()) {
            // Only the failed probe gets the hint about power and network. If something listens,
            // the message from the CUPS side is passed on as it is.
            if (!listens) {
                why.message = format(_("no printer answers at %1$s (%2$s); is it on and on this network?"),
                                     {query.ippUri, why.message});
            }
            return failWith(error, why);
        }
        // listens is false only when ippAddress is set, so the second form always has an address
        // to print.
        ippWhy = listens ? format(_("IPP gave no status (%1$s)"), {why.message})
                         : format(_("no IPP at %1$s (%2$s)"), {socketHostPort(*query.ippAddress), why.message});
    }
    // Checked once more before SNMP starts, which also covers a query that has no IPP part.
    if (stopRequested() != StopLevel::none) {
        fail(error, ErrorKind::cancelled, format(_("stopped before the printer at %1$s answered"), {query.snmpHost}));
        return std::nullopt;
    }
    Error why;
    std::optional<SnmpPrinterValues> values;
    if (const NetworkFunctions *network = networkFunctions(&why); network != nullptr) {
        values = network->readSnmp(SnmpQuery{query.snmpHost, query.snmpPort, query.community, query.timeLimit}, &why);
    }
    if (!values) {
        // Neither answered: both are said.
        if (!ippWhy.empty() && why.kind != ErrorKind::cancelled)
            why.message = format(_("%1$s, and %2$s"), {ippWhy, why.message});
        return failWith(error, why);
    }
    PrinterStatus status = statusFromSnmp(*values);
    // Put in front, so the change of protocol is read before the notes on single supplies.
    if (!ippWhy.empty()) status.notes.insert(status.notes.begin(), format(_("%1$s; read over SNMP"), {ippWhy}));
    return status;
}

}  // namespace vorl::host
