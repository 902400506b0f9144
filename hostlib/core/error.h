// How a failure travels through host code: a function that can fail returns
// bool, a pointer that may be null or an optional, and says why through a
// last out-parameter Error *. Each program maps the kind to its own exit
// status; nothing in the toolkit throws for a failure it expects.
#pragma once

#include <string>

namespace vorl::host {

enum class ErrorKind {
    usage,      // a bad option, answer, command file or resource named by the user
    input,      // a file or stream that could not be read as what it should be
    printer,    // the output could not be opened, locked or written
    plugin,     // the plug-in could not be loaded or answered out of contract
    cancelled,  // a person or a signal stopped the run
    // the printer's status speaks against the job (out of paper, an ink
    // empty) and nobody could be asked: nothing of it was sent
    printerStatus,
};

struct Error {
    ErrorKind kind = ErrorKind::usage;
    std::string message;  // one line, no program name, no trailing newline
};

// Fills *error (when error is not null) and returns false, for one-line
// failure paths: `return fail(error, ErrorKind::input, "...");`.
inline bool fail(Error *error, ErrorKind kind, std::string message) {
    if (error != nullptr) *error = {kind, std::move(message)};
    return false;
}

}  // namespace vorl::host
