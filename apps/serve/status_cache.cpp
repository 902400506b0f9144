/*
 * Keeps one printer status that a background thread reads and pages pick up after a bounded wait.
 * Requests are numbers: a read is due while asked_ is above done_, and a finished read sets done_
 * to the number it began with. mutex_ guards this state, changed_ wakes both the thread and
 * waiting pages, and the lock is let go during the read itself.
 */
#include "apps/serve/status_cache.h"

#include <utility>

#include "hostlib/status/status_readers.h"
#include "hostlib/text/i18n.h"

namespace vorl::serve {

StatusCache::StatusCache(host::OutputTarget target, const RunState *texts) : target_(std::move(target)), texts_(texts) {
    thread_ = std::thread([this] { run(); });
}

StatusCache::~StatusCache() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void StatusCache::refresh() {
    {
        std::lock_guard lock(mutex_);
        // Calls made before the next read ends set the same number: with done_ at 4 each gives 5,
        // so they share one read.
        asked_ = done_ + 1;
    }
    changed_.notify_all();
}

void StatusCache::follow(host::OutputTarget target) {
    {
        std::lock_guard lock(mutex_);
        target_ = std::move(target);
        // A read under way compares this count with the one it began with. On a mismatch its
        // result is dropped and done_ stays, so asked_ is still ahead and the loop reads the new
        // target.
        ++followed_;
        status_.reset();
        asked_ = done_ + 1;
    }
    changed_.notify_all();
}

std::optional<host::PrinterStatus> StatusCache::current(uint64_t sequence, std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    const bool ranSince = sequence_ && *sequence_ != sequence;
    sequence_ = sequence;
    if (done_ > 0 && asked_ <= done_ && (ranSince || std::chrono::steady_clock::now() - readAt_ >= kFresh)) {
        asked_ = done_ + 1;
        changed_.notify_all();
    }
    // With a fresh status asked_ equals done_ and the wait ends at once; after a timeout the
    // status kept from before is returned.
    const uint64_t wanted = asked_;
    changed_.wait_for(lock, wait, [&] { return done_ >= wanted || quit_; });
    return status_;
}

void StatusCache::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [&] { return quit_ || asked_ > done_; });
        if (quit_) return;
        const uint64_t reading = asked_;
        const uint64_t followed = followed_;
        const host::OutputTarget target = target_;
        lock.unlock();
        host::Error error;
        std::optional<host::PrinterStatus> read;
        {
            std::shared_lock<std::shared_mutex> words;
            if (texts_ != nullptr) words = texts_->readingTexts();
            read = host::readPrinterStatus(target, &error);
            if (!read) {
                read.emplace();
                read->readAt = std::chrono::system_clock::now();
                read->notes.push_back(
                    host::format(_("The printer's status could not be read: %1$s."), {error.message}));
            }
        }
        lock.lock();
        // Another printer was chosen meanwhile: its own read follows.
        if (followed != followed_) continue;
        // An output without a status shows none.
        if (read->source == host::StatusSource::none && error.message.empty()) read.reset();
        status_ = std::move(read);
        readAt_ = std::chrono::steady_clock::now();
        done_ = reading;
        changed_.notify_all();
    }
}

}  // namespace vorl::serve
