// What an output says while it waits (a FIFO nobody reads yet, a printer
// that takes no data): the run above the outputs hands them its notice
// callback, so that the outputs know nothing of the run.
#pragma once

#include <string_view>

namespace vorl::host {

// Receives one line; the outputs never own it.
struct OutputNotices {
    void (*say)(void *context, std::string_view line) = nullptr;
    void *context = nullptr;
};

// Makes NOTICES the receiver of the outputs' notices and returns the one it
// replaces, for the caller to put back. Without one, a notice is
// "vorl: LINE" on stderr.
OutputNotices setOutputNotices(OutputNotices notices);

// Says LINE through the receiver set, or on stderr.
void outputNotice(std::string_view line);

// "vorl: LINE" on stderr, best effort.
void outputNoticeOnStderr(std::string_view line);

}  // namespace vorl::host
