/*
 * Registers the devices, status, config and history subcommands and does their work.
 * addPrinterCommands binds the options of all four to one shared struct; when the command line is
 * parsed, the chosen subcommand's callback runs its function inside inTerminalCharset and stores
 * the returned exit code through exitCode. The functions below it report errors through failed,
 * which prints and returns the code in one step. Text output passes what printers, files and the
 * network say through visibleText, while JSON output quotes the raw values, and the JSON builders
 * return fragments that callers join or extend.
 */
#include "apps/vorl/printer_commands.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <unistd.h>

#include "apps/vorl/exit_codes.h"
#include "apps/vorl/json.h"
#include "apps/vorl/locale_text.h"
#include "apps/vorl/status_view.h"
#include "apps/vorl/terminal.h"
#ifdef VORL_HAVE_CUPS
#include "hostlib/cups/cups_module.h"
#endif
#include "hostlib/core/stop_request.h"
#include "hostlib/network/network_module.h"
#include "hostlib/network/network_printers.h"
#include "hostlib/status/network_status.h"
#include "hostlib/userfiles/history.h"
#include "hostlib/outputs/output_target.h"
#include "hostlib/text/i18n.h"
#include "hostlib/printers/local_printers.h"
#include "hostlib/printers/printer_choice.h"
#include "hostlib/status/status_readers.h"
#include "hostlib/userfiles/user_config.h"
#include "hostlib/text/visible_text.h"

namespace vorl::app {

namespace {

// One instance serves all four subcommands, so a field such as json or timeout is bound by several
// of them. Its defaults must mean "not given", since the functions test them to choose a path.
struct PrinterCommandOptions {
    bool json = false;
    // Empty means no key was typed, which makes runConfig show the setting; unset below works the
    // same way.
    std::string key;
    std::optional<std::string> value;
    std::string unset;
    std::optional<int> last;               // -n: all without it
    std::optional<std::string> output;     // status: -o
    std::optional<std::string> queue;      // status: --queue
    bool rehearse = false;                 // status: --virtual
    std::optional<std::string> statusUri;  // status: --status-uri
    std::optional<std::string> community;  // status: --community
    // Zero means not given. The option's range starts at 0.1, so a typed value cannot be mistaken
    // for it, and limitOf puts in each command's own default.
    double timeout = 0;                    // devices: the browse; status: each network query
};

// These two defaults are repeated as numbers in the --timeout help texts below, so change both
// together.
constexpr double kBrowseSeconds = 3;
constexpr double kNetworkStatusSeconds = 5;

// Turns seconds into whole milliseconds, with fallback for an option left at 0: limitOf(0, 3)
// gives 3000 ms and limitOf(0.25, 3) gives 250 ms. A fraction of a millisecond is cut off.
std::chrono::milliseconds limitOf(double seconds, double fallback) {
    return std::chrono::milliseconds(static_cast<long>((seconds > 0 ? seconds : fallback) * 1000));
}

// Returns the exit code for the error's kind, so a caller can end with "return failed(error)". It
// writes to stderr, which keeps stdout free for JSON.
int failed(const host::Error &error) {
    std::cerr << "vorl: " << host::visibleText(error.message) << "\n";
    return exitCodeFor(error.kind);
}

// "Maker Model" from what the ID says, or the description.
std::string makeAndModel(const host::DeviceId &id) {
    std::string text = id.manufacturer;
    // The blank goes in only when a manufacturer came first: "Acme" and "X1" give "Acme X1", a
    // model alone gives "X1". With both empty the description is used, and as that may be empty
    // too, localLine still has to handle an empty result.
    if (!id.model.empty()) text += (text.empty() ? "" : " ") + id.model;
    return text.empty() ? id.description : text;
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// state added later. The empty string after it covers a value outside the four cases.
const char *nodeText(host::NodeState state) {
    switch (state) {
        case host::NodeState::missing:
            return _("no device node");
        case host::NodeState::notDevice:
            return _("not a device");
        case host::NodeState::notWritable:
            return _("you may not write to it");
        case host::NodeState::writable:
            return _("you may write to it");
    }
    return "";
}

// The printer's line, what it says of itself shown as text.
std::string localLine(const host::LocalPrinter &printer) {
    const std::string model = makeAndModel(printer.id);
    const std::string what = model.empty() ? _("unknown model") : host::visibleText(model);
    // The fragment brings its own "; ", so a printer that reports no command set leaves no stray
    // separator in the line.
    const std::string commands = printer.id.commandSet.empty()
                                     ? ""
                                     : host::format(_("; commands %1$s"), {host::visibleText(printer.id.commandSet)});
    // Each kind of port has a whole sentence of its own, which lets a translation order the words
    // freely. A port other than usb gets the parallel-port wording.
    return host::format(printer.port == host::PrinterPort::usb ? _("%1$s  USB printer %2$s%3$s; %4$s")
                                                               : _("%1$s  parallel-port printer %2$s%3$s; %4$s"),
                        {host::visibleText(printer.node), what, commands, nodeText(printer.state)});
}

// The result must end with the object's closing brace: withStatus and listDevices cut off that
// last character to append a "status" member. The keys and the kind and node names stay
// untranslated, for programs to read.
std::string localJson(const host::LocalPrinter &printer) {
    return "{\"output\": " + json::quote(printer.node) + ", \"kind\": " + json::quote(host::portName(printer.port)) +
           ", \"name\": " + json::quote(printer.name) +
           ", \"node\": " + json::quote(host::nodeStateName(printer.state)) +
           ", \"manufacturer\": " + json::quote(printer.id.manufacturer) +
           ", \"model\": " + json::quote(printer.id.model) +
           ", \"command_set\": " + json::quote(printer.id.commandSet) +
           ", \"description\": " + json::quote(printer.id.description) + "}";
}

#ifdef VORL_HAVE_CUPS
// std::to_string would turn a bool into 1 or 0, which JSON reads as a number.
std::string jsonBool(bool value) { return value ? "true" : "false"; }

std::string queueLine(const host::CupsQueue &queue) {
    const std::string name = host::visibleText(queue.name);
    const std::string model = queue.makeAndModel.empty() ? _("unknown model") : host::visibleText(queue.makeAndModel);
    const std::string device = queue.deviceUri.empty() ? _("no device") : host::visibleText(queue.deviceUri);
    // The refusal to take jobs is added to the state instead of replacing it, so an idle queue
    // that rejects jobs shows both facts.
    const std::string state = queue.accepting
                                  ? host::visibleText(queue.state)
                                  : host::format(_("%1$s, not accepting jobs"), {host::visibleText(queue.state)});
    return host::format(queue.isDefault ? _("cups:%1$s  CUPS queue (the system's default) %2$s on %3$s; %4$s")
                                        : _("cups:%1$s  CUPS queue %2$s on %3$s; %4$s"),
                        {name, model, device, state});
}

// "output" holds queueOutputValue of the name, the same value listDevices reads the status by, so
// entry and status name the same printer. As with localJson, the closing brace must come last.
std::string queueJson(const host::CupsQueue &queue) {
    return "{\"output\": " + json::quote(host::queueOutputValue(queue.name)) +
           ", \"kind\": \"cups\", \"name\": " + json::quote(queue.name) +
           ", \"device_uri\": " + json::quote(queue.deviceUri) +
           ", \"make_and_model\": " + json::quote(queue.makeAndModel) + ", \"state\": " + json::quote(queue.state) +
           ", \"accepting\": " + jsonBool(queue.accepting) + ", \"default\": " + jsonBool(queue.isDefault) + "}";
}
#endif

// The status of the printer value names, for a listing: its summary line
// (or why it cannot be read) and its JSON object (or null).
struct ListedStatus {
    std::string line;
    // Stays "null" when the status cannot be read; the reason then appears in line alone.
    std::string json = "null";
};

// Failure does not leave this function as an error: it becomes the text of the status line, so one
// unreachable printer cannot end a whole listing.
ListedStatus listedStatus(const std::string &value) {
    host::Error error;
    std::optional<host::PrinterStatus> status;
    if (const std::optional<host::OutputTarget> target =
            host::parseOutputValue(value, host::OutputSource::commandLine, &error)) {
        // Parsing the value and reading the status fill the same error, so the single test of
        // status below covers a failure of either step.
        status = host::readPrinterStatus(*target, &error);
    }
    // Only line is given here, which leaves json at its default "null".
    if (!status) return {"    " + host::format(_("status: %1$s"), {host::visibleText(error.message)})};
    return {"    " + host::format(_("status: %1$s"), {statusSummary(*status)}), statusJson(value, *status)};
}

// line with its status under it; json with its status as "status".
std::string withStatus(const std::string &entry, bool asJson, const std::string &value) {
    // The status is read right here, so building an entry can take as long as its printer takes to
    // answer.
    const ListedStatus status = listedStatus(value);
    if (!asJson) return entry + "\n" + status.line;
    // Replaces the closing brace with one more member: {"name": "a"} becomes {"name": "a",
    // "status": null}. The entry must therefore be a non-empty object with nothing after its
    // brace, not even a newline.
    return entry.substr(0, entry.size() - 1) + ", \"status\": " + status.json + "}";
}

// A printer DNS-SD announced: the value to name it by (its raw port), what
// it is, where it stands, and its IPP address for its status.
std::string networkLine(const host::NetworkPrinter &printer) {
    const std::string model =
        printer.makeAndModel.empty() ? _("unknown model") : host::visibleText(printer.makeAndModel);
    const std::string name = host::visibleText(printer.name);
    const std::string address = host::visibleText(printer.address);
    // Without a raw port there is no value to name the printer by, so that sentence starts without
    // one and says why.
    std::string line =
        printer.socketValue.empty()
            ? host::format(_("network printer \"%1$s\" %2$s at %3$s (no raw port)"), {name, model, address})
            : host::format(_("%1$s  network printer \"%2$s\" %3$s at %4$s"),
                           {printer.socketValue, name, model, address});
    if (!printer.note.empty()) line += "; " + host::visibleText(printer.note);
    // Network printers are not asked for their status during the listing; the line offers the
    // command that asks instead.
    if (!printer.ippUri.empty())
        line += "\n    " + host::format(_("status: vorl status --status-uri %1$s"), {printer.ippUri});
    return line;
}

// A missing raw port or IPP address becomes a bare null, not an empty string, so a reader can tell
// "none" from a value. There is no "status" member here, unlike the local and CUPS entries.
std::string networkJson(const host::NetworkPrinter &printer) {
    std::string services;
    for (const std::string &service : printer.services)
        services += (services.empty() ? "" : ", ") + json::quote(service);
    return "{\"output\": " + (printer.socketValue.empty() ? std::string("null") : json::quote(printer.socketValue)) +
           ", \"kind\": \"network\", \"name\": " + json::quote(printer.name) +
           ", \"host\": " + json::quote(printer.host) + ", \"address\": " + json::quote(printer.address) +
           ", \"make_and_model\": " + json::quote(printer.makeAndModel) + ", \"note\": " + json::quote(printer.note) +
           ", \"status_uri\": " + (printer.ippUri.empty() ? std::string("null") : json::quote(printer.ippUri)) +
           ", \"services\": [" + services + "]}";
}

// Collects local printers, then CUPS queues, then network printers, and prints once at the end. A
// source that is unavailable becomes a note and leaves the exit code at finished; a cancelled
// browse is the exception and returns before anything is printed.
int listDevices(bool asJson, std::chrono::milliseconds browseLimit) {
    const host::SystemRoots roots = host::systemRootsFromEnvironment();
    const std::vector<host::LocalPrinter> local = host::findLocalPrinters(roots);
    // One element per printer. In text mode an element may span two lines, the printer and its
    // status; in JSON mode it is one object.
    std::vector<std::string> lines;
    for (const host::LocalPrinter &printer : local) {
        const std::string &node = printer.node;
        const std::string entry = asJson ? localJson(printer) : localLine(printer);
        // A node that is not there has no status to read.
        lines.push_back(printer.state == host::NodeState::missing
                            ? (asJson ? entry.substr(0, entry.size() - 1) + ", \"status\": null}" : entry)
                            : withStatus(entry, asJson, node));
    }
    // The note holds the reason when the status is not "ok". Both are set in builds with and
    // without CUPS, so the JSON has the same keys either way.
    std::string cupsNote;
    std::string cupsStatus = "ok";
#ifdef VORL_HAVE_CUPS
    host::Error error;
    // A null result leaves its reason in error, and a failed listing writes to the same error, so
    // the else branch below reports whichever happened.
    const host::CupsFunctions *cups = host::cupsFunctions(&error);
    if (const std::optional<std::vector<host::CupsQueue>> queues =
            cups != nullptr ? cups->listCupsQueues(&error) : std::nullopt) {
        // Copied because queues is const and sorting needs to move elements. The comparison is by
        // byte, so "Zeta" comes before "alpha" whatever the locale.
        std::vector<host::CupsQueue> byName = *queues;
        std::sort(byName.begin(), byName.end(),
                  [](const host::CupsQueue &a, const host::CupsQueue &b) { return a.name < b.name; });
        for (const host::CupsQueue &queue : byName) {
            lines.push_back(
                withStatus(asJson ? queueJson(queue) : queueLine(queue), asJson, host::queueOutputValue(queue.name)));
        }
    } else {
        cupsStatus = "unavailable";
        cupsNote = host::visibleText(error.message);
    }
#else
    cupsStatus = "not built";
    cupsNote = _("this vorl was built without CUPS");
#endif
    // Printers on the network, browsed for at most the time limit.
    std::string networkStatus = "ok";
    std::string networkNote;
    host::Error networkError;
    std::optional<host::BrowseResult> browsed;
    if (const host::NetworkFunctions *network = host::networkFunctions(&networkError)) {
        // Must come before the browse, so that a stop signal can end the wait early and come back
        // as a cancelled error.
        host::installStopSignals();
        browsed = network->browse(host::printerServiceTypes(), browseLimit, &networkError);
        // Cancelling is the user's wish to stop, not an absent network, so the entries gathered so
        // far are dropped and the exit code tells of the cancellation. Other failures fall through
        // to the note.
        if (!browsed && networkError.kind == host::ErrorKind::cancelled) return failed(networkError);
    }
    // Covers two cases with one error: no network functions to call, and a browse that failed.
    if (!browsed) {
        networkStatus = "unavailable";
        networkNote = host::visibleText(networkError.message);
    } else if (!browsed->note.empty()) {
        // A browse that returns with a note counts as unavailable, and its services are not
        // listed.
        networkStatus = "unavailable";
        networkNote = host::visibleText(browsed->note);
    } else {
        for (const host::NetworkPrinter &printer : host::networkPrinters(browsed->services))
            lines.push_back(asJson ? networkJson(printer) : networkLine(printer));
    }
    if (asJson) {
        std::cout << "{\"printers\": [";
        // The separator goes before each element but the first, so an empty list gives a valid
        // "[]".
        for (size_t i = 0; i < lines.size(); ++i) std::cout << (i == 0 ? "" : ", ") << lines[i];
        std::cout << "], \"cups\": " << json::quote(cupsStatus) << ", \"cups_note\": " << json::quote(cupsNote)
                  << ", \"network\": " << json::quote(networkStatus)
                  << ", \"network_note\": " << json::quote(networkNote) << "}\n";
        return kExitFinished;
    }
    for (const std::string &line : lines) std::cout << line << "\n";
    // Finding nothing is a valid answer: the exit code stays at finished, and the notes that
    // follow may explain the empty list.
    if (lines.empty()) std::cout << _("No printer found.") << "\n";
    if (!cupsNote.empty()) std::cout << host::format(_("Note: no CUPS queues listed: %1$s"), {cupsNote}) << "\n";
    if (!networkNote.empty()) std::cout << host::format(_("Note: %1$s"), {networkNote}) << "\n";
    return kExitFinished;
}

int showConfig() {
    host::Error error;
    // An empty optional means the lookup itself failed. Having no default printer is a normal
    // answer, told by the source none, and ends as finished.
    const std::optional<host::DefaultPrinter> printer = host::defaultPrinter(&error);
    if (!printer) return failed(error);
    const std::string file = host::visibleText(host::homeRelative(printer->configPath));
    if (printer->source == host::PrinterSource::none) {
        std::cout << host::format(_("No default printer: neither VORL_PRINTER nor %1$s names one."), {file}) << "\n";
        return kExitFinished;
    }
    // Printed before the environment's value is checked, so the user sees the offending value even
    // when the command then fails.
    std::cout << "printer = " << host::visibleText(printer->value) << "\n"
              << host::format(_("(the default from %1$s)"), {host::describePrinterSource(*printer)}) << "\n";
    // The config file's value was checked when it was read; the
    // environment's is checked here by the same rules as a run's.
    if (printer->source == host::PrinterSource::environment &&
        !host::checkOutputValue(printer->value, host::OutputSource::environment, &error)) {
        // Only the message is rewritten, to name the variable; the kind stays, so the exit code is
        // the one the check chose.
        error.message = host::format(_("%1$s is no printer: %2$s"), {host::kPrinterVariable, error.message});
        return failed(error);
    }
    return kExitFinished;
}

// Sets the default printer, or removes it when value is empty. The value is checked before the
// file is written, so a refused one leaves the config as it was.
int setPrinter(const std::optional<std::string> &value) {
    host::Error error;
    const std::string path = host::configPath();
    if (path.empty()) return failed({host::ErrorKind::usage, _("no place for the config file: HOME is not set")});
    std::optional<std::string> checked;
    if (value) {
        // What the check returns, not the text as typed, is what gets saved and shown.
        checked = host::checkPrinterValue(*value, &error);
        if (!checked) return failed(error);
    }
    // An empty checked makes this remove the key, which is how --unset gets its effect.
    if (!host::writeConfigValue(path, "printer", checked, &error)) return failed(error);
    const std::string file = host::visibleText(host::homeRelative(path));
    if (checked) {
        std::cout << host::format(_("The default printer is now %1$s (saved in %2$s)."),
                                  {host::visibleText(*checked), file})
                  << "\n";
    } else {
        std::cout << host::format(_("%1$s names no default printer now."), {file}) << "\n";
    }
    // A variable set to the empty string counts as not set. The note follows both setting and
    // removing, since in either case the variable still decides which printer is used.
    if (const char *variable = std::getenv(host::kPrinterVariable); variable != nullptr && *variable != '\0') {
        std::cout << host::format(_("Note: VORL_PRINTER=%1$s is set and comes first."), {host::visibleText(variable)})
                  << "\n";
    }
    return kExitFinished;
}

// "config" and "config printer" both show the setting, "config printer cups:office" sets it, and
// "config --unset printer" removes it. --unset is handled first because it carries its key itself
// and allows no other beside it.
int runConfig(const PrinterCommandOptions &options) {
    if (!options.unset.empty()) {
        if (options.unset != "printer" || !options.key.empty()) {
            return failed(
                {host::ErrorKind::usage, host::format(_("--unset takes a key alone; the keys are: printer"), {})});
        }
        return setPrinter(std::nullopt);
    }
    if (options.key.empty()) return showConfig();
    if (options.key != "printer") {
        return failed({host::ErrorKind::usage, host::format(_("unknown key \"%1$s\"; the keys are: printer"),
                                                            {host::visibleText(options.key)})});
    }
    if (!options.value) return showConfig();
    return setPrinter(options.value);
}

// The fields of each entry two blanks apart, each shown as text, in columns
// as wide as their widest shown (the last, the end, not padded).
std::string historyTable(std::span<const host::HistoryEntry> entries) {
    // Time, host, command, choices, output, bytes and end, in that order; the row assignment below
    // must fill the same number.
    constexpr size_t kColumns = 7;
    std::vector<std::array<std::string, kColumns>> rows;
    std::array<size_t, kColumns> widths{};
    // The first pass builds the rows and finds each column's width; padding has to wait for a
    // second pass, as the last entry may hold the widest cell.
    for (const host::HistoryEntry &entry : entries) {
        const std::string line = host::formatHistoryLine(entry);
        std::array<std::string, kColumns> &row = rows.emplace_back();
        // The time is the part of the formatted line before its first tab, so table and JSON show
        // it as formatHistoryLine writes it.
        row = {line.substr(0, line.find('\t')),  host::visibleText(entry.host),   host::visibleText(entry.command),
               host::visibleText(entry.choices), host::visibleText(entry.output), std::to_string(entry.bytes),
               host::jobEndName(entry.end)};
        // Measured with displayWidth, not in bytes, since a translated or accented text can take
        // more bytes than columns.
        for (size_t i = 0; i < kColumns; ++i) widths[i] = std::max(widths[i], displayWidth(row[i]));
    }
    std::string table;
    for (const std::array<std::string, kColumns> &row : rows) {
        // Pads to the column width plus two: in a column 8 wide, a cell of width 5 gets 5 blanks.
        // The subtraction cannot go below zero, because widths holds the maximum over these same
        // rows.
        for (size_t i = 0; i + 1 < kColumns; ++i)
            table += row[i] + std::string(widths[i] - displayWidth(row[i]) + 2, ' ');
        table += row.back() + "\n";
    }
    return table;
}

// "3", "3, 8, 12", at most ten numbers and then "…".
std::string lineNumbers(const std::vector<size_t> &numbers) {
    constexpr size_t kShown = 10;
    std::string text;
    // Ten numbers are shown in full; an eleventh is replaced by the ellipsis.
    for (size_t i = 0; i < numbers.size() && i < kShown; ++i) text += (i == 0 ? "" : ", ") + std::to_string(numbers[i]);
    return numbers.size() > kShown ? text + ", \u2026" : text;
}

// A cleaning's levels read before it, when they were known: ", \"levels\": [...]".
std::string levelsJson(const std::vector<host::SupplyLevel> &levels) {
    // The fragment starts with a comma because it follows other members in historyJson. Without
    // known levels the key is left out, not written as an empty array.
    if (levels.empty()) return "";
    std::string text = ", \"levels\": [";
    for (size_t i = 0; i < levels.size(); ++i) {
        text += (i == 0 ? "{\"name\": " : ", {\"name\": ") + json::quote(levels[i].name) +
                ", \"level\": " + std::to_string(levels[i].percent) + "}";
    }
    return text + "]";
}

std::string historyJson(const host::HistoryEntry &entry) {
    const std::string line = host::formatHistoryLine(entry);
    return "{\"time\": " + json::quote(line.substr(0, line.find('\t'))) + ", \"host\": " + json::quote(entry.host) +
           ", \"command\": " + json::quote(entry.command) + ", \"choices\": " + json::quote(entry.choices) +
           ", \"output\": " + json::quote(entry.output) + ", \"bytes\": " + std::to_string(entry.bytes) +
           ", \"end\": " + json::quote(host::jobEndName(entry.end)) + levelsJson(entry.levels) + "}";
}

int showHistory(const PrinterCommandOptions &options) {
    // Refused before the cast to size_t below, where -1 would become a huge number and every entry
    // would be shown.
    if (options.last && *options.last < 0) {
        return failed({host::ErrorKind::usage, _("-n takes a number of 0 or more")});
    }
    host::Error error;
    const std::string path = host::historyPath();
    const std::optional<host::History> history = host::readHistory(path, &error);
    if (!history) return failed(error);
    // Refers into history, which must stay alive while the entries are used. The newest are at the
    // end, so -n keeps the tail: with 12 entries and -n 5, first is 7; with -n 20 it is 0.
    const std::vector<host::HistoryEntry> &entries = history->entries;
    // -n 0 shows none.
    const size_t first = options.last && entries.size() > static_cast<size_t>(*options.last)
                             ? entries.size() - static_cast<size_t>(*options.last)
                             : 0;
    if (options.json) {
        std::cout << "{\"entries\": [";
        for (size_t i = first; i < entries.size(); ++i)
            std::cout << (i == first ? "" : ", ") << historyJson(entries[i]);
        std::cout << "], \"skipped\": " << history->skipped << ", \"skipped_lines\": [";
        for (size_t i = 0; i < history->skippedLines.size(); ++i)
            std::cout << (i == 0 ? "" : ", ") << history->skippedLines[i];
        std::cout << "]}\n";
    } else {
        // first is at most the number of entries, so the subspan is valid; when they are equal, as
        // with -n 0, it is empty and the table prints nothing.
        std::cout << historyTable(std::span(entries).subspan(first));
        // Tests the whole history, not the part shown, so -n 0 on a filled history does not claim
        // that nothing was recorded.
        if (entries.empty()) {
            std::cout << host::format(_("No maintenance recorded yet in %1$s."),
                                      {host::visibleText(host::homeRelative(path))})
                      << "\n";
        }
    }
    // Goes to stderr in both modes, so the JSON on stdout stays parsable. Skipped lines do not
    // change the exit code.
    if (history->skipped > 0) {
        std::cerr << "vorl: "
                  << host::format(
                         P_("%1$s line of %2$s could not be read and was skipped: line %3$s",
                            "%1$s lines of %2$s could not be read and were skipped: lines %3$s", history->skipped),
                         {std::to_string(history->skipped), host::visibleText(host::homeRelative(path)),
                          lineNumbers(history->skippedLines)})
                  << "\n";
    }
    return kExitFinished;
}

// vorl status: the chosen printer's state and supplies, chosen as the
// one-shot commands choose it.
int showStatus(const PrinterCommandOptions &options) {
    host::Error error;
    if (options.rehearse && (options.output || options.queue)) {
        return failed({host::ErrorKind::usage, _("--virtual and -o/--queue name two outputs; give one")});
    }
    // This path takes the printer from the URI alone and returns before the default printer is
    // looked up, so it works with none configured.
    if (options.statusUri) {
        if (options.rehearse || options.output || options.queue) {
            return failed(
                {host::ErrorKind::usage, _("--status-uri names the printer; give no -o, --queue or --virtual")});
        }
        // An explicit --community wins over snmpCommunity(). The URI is turned into a query before
        // anything is asked, so a malformed one fails here.
        const std::optional<host::NetworkStatusQuery> query =
            host::statusQueryFromUri(*options.statusUri, options.community.value_or(host::snmpCommunity()),
                                     limitOf(options.timeout, kNetworkStatusSeconds), &error);
        if (!query) return failed(error);
        host::installStopSignals();
        const std::optional<host::PrinterStatus> status = host::readNetworkStatus(*query, &error);
        if (!status) return failed(error);
        if (options.json) {
            std::cout << statusJson(*options.statusUri, *status) << "\n";
        } else {
            std::cout << statusText(host::visibleText(*options.statusUri), *status, barColours(STDOUT_FILENO));
        }
        return kExitFinished;
    }
    const host::OutputRequest wanted{options.output, options.queue, "vorl-maintenance.prn"};
    // With --virtual neither output nor queue is set, and the empty request stands for the virtual
    // printer. Otherwise choosePrinter is told to refuse when no printer can be found, so a real
    // query does not quietly become a simulated one.
    const std::optional<host::OutputTarget> target =
        options.rehearse ? host::parseOutput(wanted, &error)
                         : host::choosePrinter(wanted, host::WithoutPrinter::refuse, &error);
    if (!target) return failed(error);
    // Asking the printer ends on Ctrl-C, SIGTERM and SIGHUP.
    host::installStopSignals();
    // A printer on the network is asked as --status-uri asks it.
    const host::StatusAsk ask{limitOf(options.timeout, kNetworkStatusSeconds), options.community.value_or("")};
    const std::optional<host::PrinterStatus> status = host::readPrinterStatus(*target, ask, &error);
    if (!status) return failed(error);
    // JSON names the printer by targetName, while the text uses the description meant for people.
    const std::string printer = host::targetName(*target);
    if (options.json) {
        std::cout << statusJson(printer, *status) << "\n";
    } else {
        std::cout << statusText(host::describeTarget(*target), *status, barColours(STDOUT_FILENO));
    }
    return kExitFinished;
}

// Runs command with its texts in the terminal's character set (JSON stays
// UTF-8): the callbacks run while the command line is parsed, before main
// converts its streams.
template <typename Command>
int inTerminalCharset(bool asJson, Command command) {
    // A null second argument only queries the locale. The result "C" tells terminalCharset that no
    // locale of the user's is in effect.
    const char *locale = std::setlocale(LC_CTYPE, nullptr);
    const std::string charset = terminalCharset(locale != nullptr && std::strcmp(locale, "C") != 0);
    // The converters work for as long as they live, so both are locals that outlast command(), and
    // error messages are converted even when stdout carries JSON.
    const ConvertedStream errors(std::cerr, charset);
    // The optional keeps the stdout converter alive past the if; one declared inside that block
    // would be gone before the command prints.
    std::optional<ConvertedStream> output;
    if (!asJson) output.emplace(std::cout, charset);
    return command();
}

}  // namespace

// Only registers: the work happens later, in the callbacks. exitCode is kept as a pointer and
// written then, so it must stay valid until parsing is done.
void addPrinterCommands(CLI::App &app, SubcommandScope &scope, int *exitCode) {
    // Each callback holds a copy of this pointer, which keeps the struct alive after this function
    // returns. CLI11 writes into its fields during parsing, so a plain local would leave the
    // options dangling.
    auto options = std::make_shared<PrinterCommandOptions>();
    auto report = [exitCode](int code) { *exitCode = code; };

    if (scope.wants("devices")) {
        CLI::App *devices =
            app.add_subcommand("devices", _("List the printers this machine can reach: USB and parallel-port printers, "
                                            "CUPS queues, printers on the network"));
        devices->add_flag("--json", options->json, _("As JSON (see vorl(1))"));
        devices->add_option("--timeout", options->timeout, _("Seconds to look for printers on the network (default 3)"))
            ->check(CLI::Range(0.1, 60.0));
        // Options and report are captured by value because the callback outlives this scope; the
        // inner lambda may capture by reference, as it runs before the callback returns.
        devices->callback([options, report] {
            report(inTerminalCharset(
                options->json, [&] { return listDevices(options->json, limitOf(options->timeout, kBrowseSeconds)); }));
        });
    }

    if (scope.wants("status")) {
        CLI::App *status =
            app.add_subcommand("status", _("Show the printer's state and its ink levels, as the printer reports them"));
        status->add_option("-o,--output", options->output,
                           host::format(_("Printer: %1$s (default: VORL_PRINTER, else the configured printer)"),
                                        {host::outputValuesHelp(true)}));
        status->add_option("--queue", options->queue, _("A CUPS queue as the printer (the same as -o cups:QUEUE)"));
        status->add_flag("--virtual", options->rehearse, _("The virtual printer's simulated status"));
        status->add_option("--status-uri", options->statusUri,
                           _("Ask a printer on the network: ipp://HOST[:PORT]/PATH, ipps://… or snmp://HOST[:PORT]"));
        status->add_option("--community", options->community,
                           _("The SNMP community (default: VORL_SNMP_COMMUNITY, else public)"));
        // Bound to the same field as the timeout of devices, but paired with the five-second
        // default in showStatus.
        status->add_option("--timeout", options->timeout, _("Seconds to wait for a printer on the network (default 5)"))
            ->check(CLI::Range(0.1, 60.0));
        status->add_flag("--json", options->json, _("As JSON (see vorl(1))"));
        status->callback(
            [options, report] { report(inTerminalCharset(options->json, [&] { return showStatus(*options); })); });
    }

    if (scope.wants("config")) {
        CLI::App *config =
            app.add_subcommand("config", _("Show or set the default printer (printer = /dev/usb/lp0 or cups:QUEUE)"));
        // TRANSLATORS: the name of an argument in the help texts: one word, no spaces.
        config->add_option(_("key"), options->key, _("The setting: printer"));
        // TRANSLATORS: the name of an argument in the help texts: one word, no spaces.
        config->add_option(_("value"), options->value, _("Its new value"));
        config->add_option("--unset", options->unset, _("Remove the setting from the config file"));
        // config has no --json, so its output is always converted for the terminal.
        config->callback([options, report] { report(inTerminalCharset(false, [&] { return runConfig(*options); })); });
    }

    if (scope.wants("history")) {
        CLI::App *history = app.add_subcommand("history", _("Show the maintenance done so far, newest last"));
        // The lower bound is checked in showHistory, which gives its own message and the usage
        // exit code.
        history->add_option("-n", options->last, _("Only the last N entries"));
        history->add_flag("--json", options->json, _("As JSON (see vorl(1))"));
        history->callback(
            [options, report] { report(inTerminalCharset(options->json, [&] { return showHistory(*options); })); });
    }
}

}  // namespace vorl::app
