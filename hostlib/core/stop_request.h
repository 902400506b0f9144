// A person or the system asking a run to stop (Ctrl-C, SIGTERM, a closed
// terminal, a host's Cancel button). A stop never cuts a perform call short
// on its own: the first request lets the job being sent finish and stops
// before the next one; a second stops at once: not one byte more reaches the
// printer, the plug-in's writes fail by the next full output buffer, and the
// host says how much of which job reached the printer, since the printer
// may then sit inside a command and need to be switched off and on.
#pragma once

namespace vorl::host {

enum class StopLevel {
    none,
    afterJob,  // finish the perform call under way, then stop
    now,       // stop at once, even inside a job
};

// Installs handlers for SIGINT, SIGTERM and SIGHUP (without SA_RESTART, so
// that a blocked write or read returns): each signal raises the level by
// one. A hang-up also points those of descriptors 0, 1 and 2 that were a
// terminal at /dev/null, so that nothing more is written to the dead
// terminal and no write fails for it; a SIGHUP ignored when the program
// started (nohup) stays ignored. Safe to call more than once.
void installStopSignals();

// The level reached so far; safe to call from anywhere, also from the
// write callback and from other threads.
StopLevel stopRequested();

// Raises the level by one, as a signal does (for hosts with a Cancel button,
// and for tests).
void requestStop();

// Back to none (a host that starts another run in the same process).
void clearStopRequest();

// True once for each level reached: the caller announces it (the first
// request while a job is being sent says that it will be finished).
bool takeStopNotice(StopLevel *level);

// True once the terminal hung up (SIGHUP): the program's own output on it
// now goes nowhere, which is no failure of the run.
bool terminalHungUp();

}  // namespace vorl::host
