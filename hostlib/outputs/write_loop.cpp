#include "hostlib/outputs/write_loop.h"

#include <fcntl.h>
#include <poll.h>

#include <cerrno>

#include "hostlib/core/stop_request.h"
#include "hostlib/outputs/output_notice.h"
#include "hostlib/text/i18n.h"

namespace vorl::host {

namespace {

// An output that keeps answering "0 bytes written" although poll says it is
// ready is not going to take the job.
constexpr int kMaxZeroWrites = 1000;

}  // namespace

NonBlockingOutput::NonBlockingOutput(std::string name, OutputRole role, int fd)
    : PrinterOutput(std::move(name), role), fd_(fd) {
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) == 0) ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
}

int32_t NonBlockingOutput::send(const uint8_t *bytes, size_t length) {
    int zeroWrites = 0;
    const Clock::time_point waitingSince = Clock::now();
    bool noticed = false;
    for (;;) {
        if (stopRequested() == StopLevel::now) {
            writeFailed(WriteFailure::stopped, ECANCELED);
            return -1;
        }
        const ssize_t written = writeSome(bytes, length);
        if (written > 0) {
            accepted(static_cast<int32_t>(written));
            if (noticed) takesDataAgain();
            return static_cast<int32_t>(written);
        }
        if (written < 0 && errno == EINTR) continue;
        const bool wouldBlock = written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        if (written < 0 && !wouldBlock) {
            writeFailed(WriteFailure::write, errno);
            return -1;
        }
        if (written == 0 && ++zeroWrites > kMaxZeroWrites) {
            writeFailed(WriteFailure::write, EIO);
            return -1;
        }
        // Until the output may take more, a stop at once is asked for, or a
        // second has passed (so that a long wait is noticed).
        pollfd watch{fd_, POLLOUT, 0};
        if (::poll(&watch, 1, 1000) < 0 && errno != EINTR) {
            writeFailed(WriteFailure::wait, errno);
            return -1;
        }
        // POLLERR/POLLHUP: the next write reports the real error.
        if (!noticed) noticed = stallNotice(waitingSince);
        waited(length);
    }
}

bool NonBlockingOutput::stallNotice(Clock::time_point since) const {
    const auto waited = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - since);
    if (waited.count() < kStallNoticeSeconds) return false;
    const std::string seconds = std::to_string(waited.count());
    outputNotice(role_ == OutputRole::virtualPrinter
                     ? format(_("the output has taken no data for %1$s s; still waiting"), {seconds})
                     : format(_("the printer has taken no data for %1$s s; still waiting"), {seconds}));
    return true;
}

void NonBlockingOutput::takesDataAgain() const { outputNotice(format(_("%1$s takes data again"), {name_})); }

}  // namespace vorl::host
