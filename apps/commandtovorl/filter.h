// commandtovorl: the CUPS command filter. CUPS hands it a command file
// (application/vnd.cups-command) and sends what it writes on standard output
// to the printer through the queue's backend. Each command runs the plug-in's
// wizard by the one maintenance mapping of the host toolkit, as a printer job
// of its own; messages go to standard error as INFO:, WARNING: and ERROR:
// lines, which CUPS shows as the job's state. The messages follow the job's
// language (the LANG the scheduler sets from job-natural-language); each job
// ends with one line in English for the administrator's log:
//   failed: "ERROR: commandtovorl: job failed: ..." after the job's own
//     ERROR: lines, so the first one, in the job's language, stays the
//     job's state (the scheduler keeps the first ERROR: line); in another
//     language that first line follows again as INFO:, as the queue's
//     state is the last line of the job;
//   done: "WARNING: commandtovorl: job done: N of T commands sent" (and the
//     lines skipped), then the same line in the job's language, which as
//     the last of its level stays the job's state (the scheduler clears an
//     INFO: state when the job completes).
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace vorl::cups {

// Exit statuses as the scheduler reads them: anything but 0 marks the job
// failed (it is stopped, the queue stays enabled).
enum FilterExit : int {
    kFilterDone = 0,    // every command ran, or was set aside with a warning
    kFilterFailed = 1,  // a command was refused or failed, or the file is no command file
};

// Where the filter finds the plug-in and its data: the build tree when the
// filter's own file (links resolved) is the build's, else the installed
// layout around it, else the configured install; each overridable from the scheduler's environment
// (SetEnv in cups-files.conf): VORL_PLUGIN, VORL_DATADIR (holding vorl.cat,
// sheets/), VORL_SHEET_BLACK, VORL_SHEET_COLOR, VORL_LOCALEDIR. A command file names none.
struct FilterSetup {
    std::string plugin;
    std::string catalogue;
    std::string sheetBlack;
    std::string sheetColor;
    std::string localeDir;    // the translations of the filter's messages (VORL_LOCALEDIR)
    bool translated = false;  // the messages are not English: job-end lines come twice
};
FilterSetup filterSetup();

// Runs the command file text (fileName labels the messages) and writes the
// printer stream to standard output.
int runCommandFile(const std::string &text, const std::string &fileName, const FilterSetup &setup,
                   std::ostream &messages);

// The English job-end line of a failed job ("ERROR: commandtovorl: job
// failed: " reason), then "INFO: " again unless again is empty (the job's
// first ERROR: text, for a job in another language); kFilterFailed.
int endFailedJob(std::ostream &messages, std::string_view reason, std::string_view again);

}  // namespace vorl::cups
