// The program's exit statuses, one per way a command can end.
#pragma once

#include "hostlib/core/error.h"

namespace vorl::app {

enum ExitCode : int {
    kExitFinished = 0,   // the wizard finished, or list/decode found nothing wrong
    kExitProblems = 1,   // decode found problems in the stream, or could not read it
    kExitUsage = 2,      // bad option, unknown command or label, unusable script or resource
    kExitCancelled = 3,  // the wizard was cancelled (by the user, Ctrl-C, SIGTERM or when input ended)
    kExitPrinter = 4,    // the printer could not be opened, was in use, or a write to it failed
    kExitPlugin = 5,     // the plug-in could not be loaded or answered out of contract
    kExitInternal = 6,   // the program ran out of memory or failed inside
    // The wizard finished, but a resource changed while the plug-in read it:
    // what was sent is not the file that was checked.
    kExitResourceChanged = 7,
    kExitOwnOutput = 8,  // standard output or standard error could not be written (closed, full)
    // The printer's status speaks against the job (out of paper, stopped,
    // an ink low before a cleaning), nobody could be asked and
    // --ignore-status was not given: nothing was sent.
    kExitPrinterStatus = 9,
};

// The status for a failure of the given kind.
constexpr int exitCodeFor(host::ErrorKind kind) {
    switch (kind) {
        case host::ErrorKind::usage:
            return kExitUsage;
        case host::ErrorKind::input:
            return kExitProblems;
        case host::ErrorKind::printer:
            return kExitPrinter;
        case host::ErrorKind::plugin:
            return kExitPlugin;
        case host::ErrorKind::cancelled:
            return kExitCancelled;
        case host::ErrorKind::printerStatus:
            return kExitPrinterStatus;
    }
    return kExitPlugin;
}

}  // namespace vorl::app
