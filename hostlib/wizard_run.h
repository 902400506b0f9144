// The one driver of a command's wizard: shows each page to an Observer, asks
// a Chooser for the choice, writes it into the page, performs it and follows
// the page the plug-in returns, or the command a hand-over status names
// (STATUS_NOZZLE_CHECK, STATUS_HEAD_CLEANING), until the plug-in ends the run
// or the chooser stops it. A rehearsal walks the same way against a printer
// that drops everything and puts every page back as it was, so a script's
// bad or missing answer shows before a single byte is sent.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "choice.h"
#include "error.h"
#include "session.h"
#include "vorl.h"

namespace vorl::host {

// Far beyond any real walk (the longest main path is seven pages); only
// choices that loop through the hand-overs get there.
inline constexpr int kMaxWizardPages = 500;

struct PageAt {
    CommandHandler *command;
    Parameter *page;
    int step;  // page number within the current command, from 1
};

struct Outcome {
    int32_t status = STATUS_NONE;    // the final status when the plug-in ended the run
    std::optional<Error> error;      // set when the host stopped the run
    std::vector<uint64_t> jobBytes;  // what each perform call wrote, in order
};

class Chooser {
public:
    virtual ~Chooser() = default;
    // The choice for the page; nullopt with *error set to stop the run.
    virtual std::optional<Choice> choose(const PageAt &at, Error *error) = 0;
};

class Observer {
public:
    virtual ~Observer() = default;
    virtual void page(const PageAt &) {}
    // Before the host writes the choice into the page.
    virtual void beforeChoice(Parameter &) {}
    virtual void chose(const PageAt &, const Choice &) {}
    virtual void handOver(const CommandHandler &) {}
};

// Runs the wizard from start's first page, the printer bytes going to write.
// Stops with an error of kind usage after kMaxWizardPages pages.
Outcome driveWizard(Session &session, CommandHandler &start, Chooser &chooser, Observer &observer,
                    VorlWriteCallback write);

// Runs the wizard against the discarding output and restores every page it
// wrote; nothing reaches a printer. The output installed before is replaced
// and none is installed after.
Outcome rehearseWizard(Session &session, CommandHandler &start, Chooser &chooser);

}  // namespace vorl::host
