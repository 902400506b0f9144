// The printer's status as the start page shows it: read by a thread of its
// own (a scheduler may take seconds to answer; no HTTP thread waits for it
// longer than it is given), kept between reads, read again when a job ends
// and when the start page asks for a status older than a few seconds.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "apps/serve/run_view.h"
#include "hostlib/outputs/output_target.h"
#include "hostlib/status/printer_status.h"

namespace vorl::serve {

class StatusCache {
public:
    // A status this old is read again when the start page asks.
    static constexpr std::chrono::seconds kFresh{3};
    // How long the start page waits for a read it asked for.
    static constexpr std::chrono::milliseconds kPageWait{800};

    // Starts the reading thread, which reads target's status at once. A
    // read holds texts (when given) for reading, as the notes it words are
    // in the program's language, which the worker switches between wizards.
    explicit StatusCache(host::OutputTarget target, const RunState *texts = nullptr);
    // Stops the thread (a read under way ends at its own bound or at a stop request).
    ~StatusCache();
    StatusCache(const StatusCache &) = delete;
    StatusCache &operator=(const StatusCache &) = delete;

    // Asks for a read now (a job ended); returns at once.
    void refresh();
    // Reads target's status from now on (another printer was chosen): the
    // one kept is dropped, a read under way of the old one is not kept, a
    // read of the new one is asked for. Returns at once.
    void follow(host::OutputTarget target);
    // The status for a page: when the one kept is older than kFresh (or a
    // read is asked for), asks for one and waits for it at most wait. Nullopt
    // until the first read ended and for an output without a status; one after a printer that could not be
    // reached since is kept, with the reading time it had.
    // sequence: the run's sequence (Snapshot::sequence) the page is shown
    // at; one not seen before (a wizard ended since) asks for a read too.
    std::optional<host::PrinterStatus> current(uint64_t sequence, std::chrono::milliseconds wait = kPageWait);

private:
    void run();

    host::OutputTarget target_;
    const RunState *texts_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<host::PrinterStatus> status_;
    std::chrono::steady_clock::time_point readAt_{};
    uint64_t followed_ = 0;  // targets followed since the start
    uint64_t asked_ = 1;     // reads asked for (the first at start)
    uint64_t done_ = 0;      // reads finished
    bool quit_ = false;
    std::optional<uint64_t> sequence_;  // the run's sequence of the last page
    std::thread thread_;
};

}  // namespace vorl::serve
