// The HTML of every page the web wizard shows, and the progress the script
// polls. Everything that comes from the plug-in, its catalogue, a file or
// the command line is escaped. The program's own words are in the language
// of the plug-in's texts (gettext, the terminal program's catalogue), so a
// page has one lang attribute, the column's.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "apps/serve/printer_html.h"
#include "apps/serve/run_view.h"
#include "hostlib/outputs/output_target.h"
#include "hostlib/status/printer_status.h"

namespace vorl::serve {

// What every page shows around its content.
struct Chrome {
    int32_t column = 0;         // the catalogue column: the pages' language
    host::OutputTarget output;  // where the jobs go: its kind words the sentence and the bar
    std::string formToken;      // this browser's form token
};

// The commands, the way the last wizard of this browser ended, and the
// language choice (offered while no wizard runs); the printer's status
// (status_html.h) when there is one, its notice above the buttons; the
// printer choice (printer_html.h) when given, below them. While printers
// are being looked for, the page loads itself again.
std::string startPage(const Chrome &chrome, const std::vector<CommandEntry> &commands,
                      const std::optional<EndReport> &last, bool stopping,
                      const std::optional<host::PrinterStatus> &status = std::nullopt,
                      const std::optional<PrinterChoice> &printers = std::nullopt);

// A wizard page as a form posted to /answer; sequence names the page.
std::string wizardPage(const Chrome &chrome, const PageView &view, uint64_t sequence);

// The owner's view while a click is performed: progress and "Stop after this job".
std::string workingPage(const Chrome &chrome, const Snapshot &state);

// What every other browser sees while a wizard runs; one that waits at a
// page can be taken over from here. takenOverAt: this browser ran the
// wizard until another one took it over then (it is told so first).
std::string busyPage(const Chrome &chrome, const Snapshot &state, std::optional<std::time_t> takenOverAt = {});

// The confirmation before taking over a wizard that waits at a page: who
// started it and when; posts the page's sequence to /take-over.
std::string takeOverPage(const Chrome &chrome, const Snapshot &state);

// For a browser without a valid session: where the address is, and that a
// restart of the server makes a new one. No wizard content, no output.
std::string accessPage(int32_t column);

// {"sequence":..,"phase":..,"sent":..,"total":..,"text":..,"stalled":..}
std::string progressJson(const Snapshot &state);

// "412 kB of 1.05 MB (39%) at 120 kB/s".
std::string progressText(const JobProgress &progress);

// The notice for a printer that has not taken data for a while ("" while it does).
std::string stallText(const JobProgress &progress);

// How many times the sample images are shown enlarged (crisp pixels; the
// style sheet shrinks them to fit a narrow window).
inline constexpr int kSampleZoom = 3;

}  // namespace vorl::serve
