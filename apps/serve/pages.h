// The HTML of every page the web wizard shows, and the progress the script
// polls. Everything that comes from the plug-in, its catalogue, a file or
// the command line is escaped; the page texts carry the language column's
// lang attribute, this program's own few words are marked as English.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "apps/serve/page_view.h"
#include "apps/serve/run_state.h"

namespace vorl::serve {

// What every page shows around its content.
struct Chrome {
    std::string languageCode;  // the lang attribute of the plug-in's texts ("de")
    std::string languageName;  // "German"
    std::string output;        // where the jobs go, said plainly
    std::string outputShort;   // the same for the bar on top of every page
    std::string formToken;     // this browser's form token
};

struct CommandEntry {
    int32_t id = 0;
    std::string name;  // as the plug-in lists it, in the chosen language
};

std::string startPage(const Chrome &chrome, const std::vector<CommandEntry> &commands,
                      const std::optional<EndReport> &last, bool stopping);

// A wizard page as a form posted to /answer; sequence names the page.
std::string wizardPage(const Chrome &chrome, const PageView &view, uint64_t sequence);

// The owner's view while a click is performed: progress and "Stop after this job".
std::string workingPage(const Chrome &chrome, const Snapshot &state);

// What every other browser sees while a wizard runs.
std::string busyPage(const Chrome &chrome, const Snapshot &state);

// {"sequence":..,"phase":..,"sent":..,"total":..,"text":..,"stalled":..}
std::string progressJson(const Snapshot &state);

// "412 kB of 1.05 MB (39%) at 120 kB/s".
std::string progressText(const JobProgress &progress);

// The notice for a printer that has not taken data for a while ("" while it does).
std::string stallText(const JobProgress &progress);

}  // namespace vorl::serve
