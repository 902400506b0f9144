// The maintenance history: $XDG_STATE_HOME/vorl/history (by default
// ~/.local/state/vorl/history), one line per job, appended by every host
// that runs one. A line is seven fields separated by tabs:
//
//   TIME  HOST  COMMAND  CHOICES  OUTPUT  BYTES  END
//   2024-05-01T12:34:56Z  vorl  head-cleaning  black only  /dev/usb/lp0  1234  finished
//
// TIME in ISO 8601 UTC, HOST "vorl" or "serve", COMMAND a wizard's slug
// (nozzle-check, head-cleaning, head-alignment) or a one-shot command's
// name (clean, nozzle-check, alignment-sheet, set-alignment), CHOICES free
// text (may be empty), OUTPUT the output as given (kVirtualPrinter for the
// virtual printer), BYTES the bytes that reached it, END finished,
// cancelled, stopped or failed, PRINTER the printer the bytes reached as
// KIND:NAME ("device:/dev/usb/lp0", "fifo:/run/printer", "cups:office"),
// empty when they reached no printer (a file, /dev/null, standard output).
// Lines written before PRINTER was kept have seven fields and are read
// with no PRINTER (nullopt). A ninth field, LEVELS, follows PRINTER on the
// line of a cleaning when the ink levels were read before it: NAME=PERCENT
// items apart by commas ("Black=81,Cyan=4"), a name holding no comma, no
// '=' and no control character; a line without levels has no ninth field,
// so older lines read and are written back the same. A field never holds a
// tab or a line break.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostlib/core/error.h"

namespace vorl::host {

// The OUTPUT of a job on the virtual printer.
inline constexpr const char *kVirtualPrinter = "virtual";
// CHOICES of a nozzle check whose pattern the person called good (the
// wizard's Finish on the pattern's page).
inline constexpr const char *kPatternGood = "pattern good";
// Each field is cut to this many bytes.
inline constexpr size_t kHistoryFieldLimit = 512;
// A longer line is skipped when read.
inline constexpr size_t kHistoryLineLimit = 4096;

enum class JobEnd { finished, cancelled, stopped, failed };

// A supply's level as the history keeps it: in percent, 0 to 100.
struct SupplyLevel {
    std::string name;
    int percent = 0;
    bool operator==(const SupplyLevel &) const = default;
};
// Each name in LEVELS is cut to this many bytes.
inline constexpr size_t kLevelNameLimit = 64;

struct HistoryEntry {
    std::chrono::system_clock::time_point time;  // whole seconds
    std::string host;
    std::string command;
    std::string choices;
    std::string output;
    uint64_t bytes = 0;
    JobEnd end = JobEnd::finished;
    // The printer identity; nullopt for a line of seven fields.
    std::optional<std::string> printer = std::string();
    // LEVELS: the levels read before a cleaning, when they were known. When
    // written, items that would make the field longer than
    // kHistoryFieldLimit are left out.
    std::vector<SupplyLevel> levels;
};

// "finished", "cancelled", "stopped", "failed": the file's words.
const char *jobEndName(JobEnd end);

// "$XDG_STATE_HOME/vorl/history" when XDG_STATE_HOME is an absolute path,
// else "$HOME/.local/state/vorl/history"; empty without HOME.
std::string historyPath();

// The line for entry, with its line feed: tabs, line breaks and other
// control characters in a field become spaces, each field is cut to
// kHistoryFieldLimit bytes; seven fields when entry has no PRINTER (a line
// read from before it was kept), so that it reads back the same, nine when
// it has levels.
std::string formatHistoryLine(const HistoryEntry &entry);
// One line (without its line feed), or nullopt when it is not seven, eight
// or nine fields with a valid time (one a time point holds: 1678 to 2261), a
// number, a known end, a PRINTER that is empty or KIND:NAME and LEVELS that
// are one or more NAME=PERCENT items.
std::optional<HistoryEntry> parseHistoryLine(std::string_view line);

// Appends entry to the history at path with one write, under an exclusive
// flock of the file, so lines of two runs never mix; the file is opened
// O_APPEND | O_NOFOLLOW (0600 when made), missing directories made 0700.
// false with *error (kind input) when it cannot be written: callers warn
// and go on, the job itself is not failed by it.
bool appendHistory(const std::string &path, const HistoryEntry &entry, Error *error);

struct History {
    std::vector<HistoryEntry> entries;  // in file order: newest last
    size_t skipped = 0;                 // lines that did not read as entries
    std::vector<size_t> skippedLines;   // their numbers, the first line 1
};

// The history at path; a missing file is an empty history. nullopt with
// *error (kind input) when it exists but cannot be read.
std::optional<History> readHistory(const std::string &path, Error *error);

// The bytes readHistoryBackward reads at a time.
inline constexpr size_t kHistoryBlock = 8192;

// Called with each entry, newest first: false stops the reading.
using HistoryVisitor = std::function<bool(const HistoryEntry &entry)>;

// The history at path read from its end back, a block of kHistoryBlock
// bytes at a time, each entry handed to visit until it returns false or
// the file's start is reached; lines that do not read as entries (or are
// longer than kHistoryLineLimit) are passed over, a last line without its
// line feed is read. What it costs depends on how far visit goes back, not
// on the history's length; it holds one block and one line. A missing file
// is an empty history. False with *error (kind input) when it exists but
// cannot be read or is not a regular file (it is never waited on).
bool readHistoryBackward(const std::string &path, const HistoryVisitor &visit, Error *error);

}  // namespace vorl::host
