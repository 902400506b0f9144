/*
 * Browses for printers on one thread and hands the latest list to page requests. A request raises
 * asked_ above done_; run() then browses, stores the result, sets done_ and wakes the waiting
 * current() calls. mutex_ guards both counters, found_, column_ and quit_.
 */
#include "apps/serve/printer_finder.h"

#include <utility>

namespace vorl::serve {

PrinterBrowse networkBrowse() {
    return [](std::chrono::milliseconds limit, host::Error *error) -> std::optional<host::BrowseResult> {
        const host::NetworkFunctions *network = host::networkFunctions(error);
        if (network == nullptr) return std::nullopt;
        return network->browse(host::printerServiceTypes(), limit, error);
    };
}

PrinterFinder::PrinterFinder(PrinterBrowse browse, const RunState *texts, std::chrono::milliseconds limit)
    : browse_(std::move(browse)), texts_(texts), limit_(limit) {
    // Set before the thread exists, so no lock is needed; asked_ starts one ahead of done_, which
    // makes the first browse begin at once.
    found_.looking = true;
    thread_ = std::thread([this] { run(); });
}

PrinterFinder::~PrinterFinder() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void PrinterFinder::lookAgain() {
    {
        std::lock_guard lock(mutex_);
        if (asked_ > done_) return;  // one is under way or asked for
        asked_ = done_ + 1;
        found_.looking = true;
    }
    changed_.notify_all();
}

FoundPrinters PrinterFinder::current(int32_t column, std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    // Only a note has a language, so an empty one needs no new browse after a switch.
    if (column_ && *column_ != column && !found_.note.empty() && asked_ <= done_) {
        asked_ = done_ + 1;
        found_.looking = true;
        changed_.notify_all();
    }
    column_ = column;
    // Fixed before waiting, so a later request cannot prolong this page's wait.
    const uint64_t wanted = asked_;
    changed_.wait_for(lock, wait, [&] { return done_ >= wanted || quit_; });
    return found_;
}

void PrinterFinder::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [&] { return quit_ || asked_ > done_; });
        if (quit_) return;
        const uint64_t browsing = asked_;
        // Browsing without the lock lets current() time out and lookAgain() return meanwhile.
        lock.unlock();
        host::Error error;
        std::optional<host::BrowseResult> result;
        std::vector<host::NetworkPrinter> printers;
        {
            std::shared_lock<std::shared_mutex> words;
            // Released at the end of this block, before mutex_ is taken again, so the two locks
            // are not held together.
            if (texts_ != nullptr) words = texts_->readingTexts();
            result = browse_(limit_, &error);
        }
        if (result) printers = host::networkPrinters(result->services);
        lock.lock();
        if (result) {
            found_.printers = std::move(printers);
            found_.note = result->note;
            found_.readAt = std::chrono::system_clock::now();
        } else if (error.kind != host::ErrorKind::cancelled) {
            // Nothing could be browsed (no module): a note; a stopped browse keeps the last list.
            found_.printers.clear();
            found_.note = error.message;
            found_.readAt = std::chrono::system_clock::now();
        }
        done_ = browsing;
        found_.looking = asked_ > done_;
        changed_.notify_all();
    }
}

}  // namespace vorl::serve
