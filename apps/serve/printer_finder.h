// The printers DNS-SD announces on the local network, for the start page:
// browsed by a thread of its own at start and whenever the page asks again,
// each browse bounded (kBrowse) and ended by a stop request, so that no
// HTTP thread waits for the network longer than it is given. The last list
// and when it was read are kept between browses.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "apps/serve/run_view.h"
#include "hostlib/core/error.h"
#include "hostlib/network/network_module.h"
#include "hostlib/network/network_printers.h"

namespace vorl::serve {

// One browse: the services of the printers' DNS-SD types found within
// limit; nullopt with *error when nothing could be browsed (no module, a
// stop request). Tests give their own.
using PrinterBrowse =
    std::function<std::optional<host::BrowseResult>(std::chrono::milliseconds limit, host::Error *error)>;

// Through the network module (network_module.h), the types of network_printers.h.
PrinterBrowse networkBrowse();

struct FoundPrinters {
    std::vector<host::NetworkPrinter> printers;  // as the last browse found them
    // Why the last browse found nothing (no Avahi daemon, no module): said
    // on the page, no error. The network's or the module's words.
    std::string note;
    std::optional<std::chrono::system_clock::time_point> readAt;  // the last browse's end; none yet
    bool looking = false;                                         // a browse is under way
};

class PrinterFinder {
public:
    // How long one browse looks for printers.
    static constexpr std::chrono::seconds kBrowse{3};
    // How long the start page waits for a browse under way.
    static constexpr std::chrono::milliseconds kPageWait{800};

    // Starts the thread, which browses at once. A browse holds texts (when
    // given) for reading: its note is in the program's language, which the
    // worker switches between wizards.
    explicit PrinterFinder(PrinterBrowse browse, const RunState *texts = nullptr,
                           std::chrono::milliseconds limit = kBrowse);
    // Stops the thread; a browse under way ends at a stop request or its bound.
    ~PrinterFinder();
    PrinterFinder(const PrinterFinder &) = delete;
    PrinterFinder &operator=(const PrinterFinder &) = delete;

    // Asks for a browse now (unless one is under way); returns at once.
    void lookAgain();
    // The list for a page in the catalogue column `column`, waiting at
    // most wait for a browse under way. A note worded in another column
    // (the language was switched since) asks for a browse again.
    FoundPrinters current(int32_t column, std::chrono::milliseconds wait = kPageWait);

private:
    void run();

    const PrinterBrowse browse_;
    const RunState *texts_;
    const std::chrono::milliseconds limit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    FoundPrinters found_;
    uint64_t asked_ = 1;  // browses asked for (the first at start)
    uint64_t done_ = 0;   // browses finished
    bool quit_ = false;
    std::optional<int32_t> column_;  // the column of the last page that asked
    std::thread thread_;
};

}  // namespace vorl::serve
