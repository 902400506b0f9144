// The program's wizard at the terminal: the toolkit's driver (wizard_run.h)
// either asking at the terminal or following a script of answers, the pages
// and choices printed. A script is first rehearsed against a printer that
// drops everything, so a bad or missing answer is reported before a single
// byte is sent, and each job's size is known before it is sent.
#pragma once

#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <string>
#include <vector>

#include "hostlib/run/run_engine.h"
#include "hostlib/outputs/printer_output.h"
#include "hostlib/session/session.h"
#include "apps/vorl/terminal.h"

namespace vorl::app {

// What a run sent, click by click, for --json.
struct JobRecord {
    std::string command;  // the slug of the command whose page was clicked
    int step = 0;         // the page's number within that command, from 1
    int32_t button = 0;   // the button clicked, from 1
    std::string label;    // its label as shown
    uint64_t bytes = 0;   // bytes the printer took for this click
    uint64_t writes = 0;  // write calls that delivered them
    std::string status;   // "continue", the final status, or the hand-over ("nozzle-check")
};

struct RunRecord {
    std::vector<JobRecord> jobs;  // clicks that sent bytes, in order
    std::string status;           // the run's final status ("finish", "cancel", ...) or "stopped"
};

struct RunSettings {
    std::vector<std::string> answers;  // one per page, in order
    bool defaults = false;             // pages beyond the answers keep their current choices
    bool interactive = false;          // ask at the terminal instead
    bool progress = false;             // draw each job's progress live on stderr (a terminal)
    int pageFd = 1;                    // where pages are shown: laid out for its size at every page
    ImageMode images = ImageMode::automatic;
    RunRecord *record = nullptr;  // filled by runWizard when set
};

// "stream-error" for STATUS_STREAM_ERROR: the interface's names of the
// plug-in's statuses, as --json gives them.
std::string jsonStatusName(int32_t status);

// Walks the script against a printer that drops everything and puts every
// page record back as it was, taking the path the engine's output will
// take: true when the script fits the wizard (and the engine knows the
// size of each job); else false with the reason in errors and *exitCode
// set.
bool rehearseScript(host::RunEngine &engine, CommandHandler &start, const RunSettings &settings, std::ostream &errors,
                    int *exitCode);

// The exit status of the run (exit_codes.h); pages and choices go to log,
// errors to errors, the printer's bytes to the engine's open output, interactive answers come
// from input (with line editing when input and logFile are terminals). A
// script should have been rehearsed first.
int runWizard(host::Session &session, CommandHandler &start, host::RunEngine &engine, const RunSettings &settings,
              std::istream &input, std::ostream &log, FILE *logFile, std::ostream &errors);

}  // namespace vorl::app
