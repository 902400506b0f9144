#include "printer/stream.h"

namespace vorl::plugin {

VorlWriteCallback commandStream = nullptr;
int streamError = 0;

int PrintStream(const uint8_t *bytes, int32_t length) {
    if (length == 0) return 0;
    if (streamError != 0 || length < 0) return -1;
    // Reached outside a perform call (no callback installed): nothing can be
    // delivered, so the call counts as failed.
    if (commandStream == nullptr) {
        streamError = 1;
        return -1;
    }
    int64_t accepted = 0;
    while (accepted < length) {
        const int32_t result = commandStream(bytes + accepted, static_cast<int32_t>(length - accepted));
        if (result < 0) {
            streamError = 1;
            break;
        }
        // A result of 0 is no progress: the same bytes are offered again.
        accepted += result;
    }
    return accepted == length ? length : -1;
}

}  // namespace vorl::plugin
