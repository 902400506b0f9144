/*
 * Passes an output's notices to one process-wide receiver, or to stderr while none is set. A
 * receiver counts as set when its say is not null, so putting back a default OutputNotices
 * restores stderr.
 */
#include "hostlib/outputs/output_notice.h"

#include <unistd.h>

#include <string>

namespace vorl::host {

namespace {

OutputNotices receiver;

}  // namespace

OutputNotices setOutputNotices(OutputNotices notices) {
    const OutputNotices previous = receiver;
    receiver = notices;
    return previous;
}

void outputNotice(std::string_view line) {
    if (receiver.say != nullptr) {
        receiver.say(receiver.context, line);
        return;
    }
    outputNoticeOnStderr(line);
}

void outputNoticeOnStderr(std::string_view line) {
    std::string text = "vorl: ";
    text.append(line);
    text += '\n';
    // Best effort: a failing stderr must not disturb the send.
    if (::write(STDERR_FILENO, text.data(), text.size()) < 0) return;
}

}  // namespace vorl::host
