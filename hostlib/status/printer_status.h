// A printer's state and supplies as one value, whichever reader gave it
// (status_readers.h): a CUPS queue's attributes, a usblp device's port
// status, the virtual printer's simulated status. What the printer or the
// scheduler said is kept as said (names and keywords may hold any bytes:
// show them through visibleText, quote them through JSON); what cannot be
// taken as said (a level out of range, a colour that is not #rrggbb, lists
// of unequal length, more supplies than are shown) is left out with a note.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostlib/cups/cups_queues.h"

namespace vorl::host {

enum class PrinterState { idle, processing, stopped, unknown };

// Where a status came from; none for the outputs no status is read from
// (files, FIFOs, standard output, the discarding output); ipp and snmp
// for a printer on the network asked itself (network_status.h).
enum class StatusSource { none, cups, usblp, virtualPrinter, ipp, snmp };

// What a supply's level means. The special levels of IPP are kept as
// meanings, never as numbers: -1 not available, -2 unknown, -3 some left.
enum class LevelMeaning { percent, notAvailable, unknown, someRemaining };

struct Supply {
    std::string name;                  // as the printer names it ("Black", "Cyan ink")
    std::optional<std::string> color;  // "#rrggbb" in lower case, or none
    int level = 0;                     // 0..100 when meaning is percent
    LevelMeaning meaning = LevelMeaning::unknown;
    std::string type;  // the IPP keyword ("ink-cartridge", "toner"), may be empty
    std::optional<int> lowLevel;
    std::optional<int> highLevel;
};

// The special levels printers report (IPP's marker-levels and
// printer-supply, the Printer MIB): -1 not available, -2 unknown, -3 some
// remaining, kept as meanings; false for any other value.
bool takeSpecialLevel(int value, Supply *supply);

struct PrinterStatus {
    StatusSource source = StatusSource::none;
    PrinterState state = PrinterState::unknown;
    // IPP keywords with their -report, -warning or -error suffix ("none" left out).
    std::vector<std::string> reasons;
    std::string message;
    std::optional<bool> accepting;  // printer-is-accepting-jobs, when known
    std::vector<Supply> supplies;
    // What was left out and why, in the run's language.
    std::vector<std::string> notes;
    std::chrono::system_clock::time_point readAt{};
};

// At most this many supplies are kept; the others are counted in a note.
inline constexpr size_t kSupplyLimit = 64;
// At most this many reasons are kept, each at most kKeywordLimit bytes.
inline constexpr size_t kReasonLimit = 32;
inline constexpr size_t kKeywordLimit = 255;
// Names, types and the message are cut to this many bytes (at a character).
inline constexpr size_t kStatusTextLimit = 1023;

// The status the scheduler's attributes say (source cups).
PrinterStatus statusFromAttributes(const QueueAttributes &attributes);

// The usblp driver's port status (LPGETSTATUS): 0x20 paper out, 0x10
// selected (on-line), 0x08 no error (source usblp).
inline constexpr int kLpPaperOut = 0x20;
inline constexpr int kLpSelected = 0x10;
inline constexpr int kLpNoError = 0x08;
PrinterStatus statusFromLpStatus(int bits);

// The virtual printer's simulated status: idle, four inks (Black, Cyan,
// Magenta, Yellow) at 80, 70, 60 and 50 %, with the levels the text gives
// ("black=81,cyan=4,magenta=-3"; names in any case, levels -3..100, items
// apart by commas) in their place; an item that cannot be read is a note
// (source virtualPrinter).
inline constexpr const char *kVirtualLevelsVariable = "VORL_VIRTUAL_LEVELS";
PrinterStatus virtualPrinterStatus(std::string_view levels);

// A state for the virtual printer, for demonstrations and tests of what a
// host does before a job: items apart by commas, each "idle", "processing"
// or "stopped" (the state), "not-accepting" (it accepts no jobs) or an IPP
// state reason keyword ("media-empty-error", "door-open"; lower-case
// letters, digits and '-'), put on *status; an item that is none of them is
// a note.
inline constexpr const char *kVirtualStateVariable = "VORL_VIRTUAL_STATE";
void applyVirtualState(std::string_view state, PrinterStatus *status);

// "idle", "processing", "stopped", "unknown": for scripts.
const char *printerStateName(PrinterState state);
// "cups", "usblp", "virtual", "ipp", "snmp", "none": for scripts.
const char *statusSourceName(StatusSource source);
// "not-available", "unknown", "some-remaining"; null for percent.
const char *levelMeaningName(LevelMeaning meaning);

// A keyword without its -report, -warning or -error suffix, and the suffix.
enum class ReasonSeverity { report, warning, error };
std::string_view reasonBase(std::string_view keyword, ReasonSeverity *severity);

}  // namespace vorl::host
