// The program's wizard at the terminal: the toolkit's driver (wizard_run.h)
// either asking at the terminal or following a script of answers, the pages
// and choices printed. A script is first rehearsed against a printer that
// drops everything, so a bad or missing answer is reported before a single
// byte is sent.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "printer_output.h"
#include "session.h"
#include "terminal.h"

namespace vorl::app {

struct RunSettings {
    std::vector<std::string> answers;  // one per page, in order
    bool defaults = false;             // pages beyond the answers keep their current choices
    bool interactive = false;          // ask at the terminal instead
    bool progress = false;             // draw send progress on stderr
    TerminalInfo terminal;             // where pages are shown
};

// Walks the script against a printer that drops everything and puts every
// page record back as it was, taking the path a run on an output of kind
// will take: true when the script fits the wizard, with the size of each job
// in *jobs; else false with the reason in errors and *exitCode set.
bool rehearseScript(host::Session &session, CommandHandler &start, const RunSettings &settings, host::OutputKind kind,
                    std::ostream &errors, int *exitCode, std::vector<uint64_t> *jobs);

// The exit status of the run (exit_codes.h); pages and choices go to log,
// errors to errors, the printer's bytes to output, interactive answers come
// from input. A script should have been rehearsed first.
int runWizard(host::Session &session, CommandHandler &start, host::PrinterOutput &output, const RunSettings &settings,
              std::istream &input, std::ostream &log, std::ostream &errors);

}  // namespace vorl::app
