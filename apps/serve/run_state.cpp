/*
 * Passes one wizard run back and forth between the server's threads and the worker. start leaves a
 * command that nextStart picks up; awaitAnswer then publishes a page and sleeps until answer hands
 * over a choice, and this repeats until ended returns the state to idle. Fields are guarded by
 * mutex_, except the two atomics that delivered updates during a job. Each visible change raises
 * sequence_, which wakes waiters and also identifies the page a form belongs to. Language switches
 * run inside nextStart, between wizards.
 */
#include "apps/serve/run_state.h"

#include <iostream>

#include "hostlib/text/i18n.h"

namespace vorl::serve {

// One lock covers the whole copy, so phase, sequence, owner and view belong to the same moment.
Snapshot RunState::snapshot() const {
    std::lock_guard lock(mutex_);
    Snapshot out;
    out.phase = phase_;
    out.sequence = sequence_;
    out.owner = owner_;
    out.since = since_;
    out.pageSince = pageSince_;
    out.view = view_;
    // Empty from the start of a run until its first page; while a click is performed, it names the
    // command of the page last shown.
    out.command = view_ ? view_->commandName : std::string();
    out.stopAfterJob = stopAfterJob_;
    out.shuttingDown = shuttingDown_;
    out.progress.sending = sending_;
    if (sending_) {
        const Clock::time_point now = Clock::now();
        out.progress.sent = sent_.load();
        out.progress.total = total_;
        out.progress.seconds = std::chrono::duration<double>(now - jobStart_).count();
        // lastData_ holds bare clock ticks, because an atomic integer can be written without the
        // lock; here they become a time point again.
        const Clock::time_point last{Clock::duration{lastData_.load()}};
        out.progress.idleSeconds = std::chrono::duration<double>(now - last).count();
    }
    return out;
}

// Call with mutex_ held. Browsers and the worker wait on the same condition variable with
// different conditions, so all are woken and each checks its own.
void RunState::changed() {
    ++sequence_;
    changed_.notify_all();
}

bool RunState::start(const std::string &session, int32_t commandId, uint64_t *sequence) {
    std::lock_guard lock(mutex_);
    // askedLanguage_ stays set until the switch is over, so no wizard can start in the middle of
    // one.
    if (phase_ != Phase::idle || shuttingDown_ || startCommand_ || askedLanguage_) return false;
    owner_ = session;
    since_ = std::time(nullptr);
    ownerSeen_ = Clock::now();
    startCommand_ = commandId;
    stopAfterJob_ = false;
    view_.reset();
    ends_.erase(session);
    phase_ = Phase::working;
    // Must come before the sequence is handed out: if 5 becomes 6 here, the caller gets 6 and can
    // wait for the change after its own start.
    changed();
    *sequence = sequence_;
    return true;
}

RunState::Posted RunState::answer(const std::string &session, uint64_t sequence, const Fields &form) {
    std::lock_guard lock(mutex_);
    if (phase_ == Phase::idle) return Posted::stale;  // the wizard it belonged to is over
    if (session != owner_) return Posted::notOwner;
    // For a page shown as 8, a form carrying 7 is stale. So is a second click on the same form,
    // because the accepted answer has already moved the phase to working and the sequence to 9.
    if (phase_ != Phase::page || sequence != sequence_ || !view_) return Posted::stale;
    std::optional<Answer> answer = readAnswer(*view_, form);
    // Phase and sequence are untouched, so the owner can post the same page again.
    if (!answer) return Posted::invalid;
    answer_ = std::move(answer);
    ownerSeen_ = Clock::now();
    phase_ = Phase::working;
    changed();
    return Posted::accepted;
}

bool RunState::stopAfterJob(const std::string &session) {
    std::lock_guard lock(mutex_);
    // Asking twice succeeds twice, but only the first request raises the sequence. The flag is
    // acted on when the worker next enters awaitAnswer.
    if (phase_ != Phase::working || session != owner_) return false;
    if (!stopAfterJob_) {
        stopAfterJob_ = true;
        changed();
    }
    return true;
}

void RunState::waitForChange(uint64_t sequence, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    // Returns at once if the sequence has already moved on, so a change between the caller's
    // snapshot and this call is not missed.
    changed_.wait_for(lock, limit, [&] { return sequence_ != sequence; });
}

void RunState::seen(const std::string &session) {
    std::lock_guard lock(mutex_);
    if (phase_ != Phase::idle && session == owner_) ownerSeen_ = Clock::now();
}

std::optional<EndReport> RunState::endOf(const std::string &session) const {
    std::lock_guard lock(mutex_);
    const auto found = ends_.find(session);
    if (found == ends_.end()) return std::nullopt;
    return found->second;
}

void RunState::setLanguage(int32_t column, std::vector<CommandEntry> commands, LanguageSwitch hook) {
    std::lock_guard lock(mutex_);
    language_ = {column, std::move(commands), false};
    switchLanguage_ = std::move(hook);
}

SessionLanguage RunState::language() const {
    std::lock_guard lock(mutex_);
    SessionLanguage out = language_;
    // Derived on each read; the flag stored in language_ stays false.
    out.switching = askedLanguage_.has_value();
    return out;
}

bool RunState::chooseLanguage(int32_t column, uint64_t *sequence) {
    std::lock_guard lock(mutex_);
    if (phase_ != Phase::idle || shuttingDown_ || startCommand_ || askedLanguage_ || !switchLanguage_) return false;
    askedLanguage_ = column;
    changed();
    *sequence = sequence_;
    return true;
}

bool RunState::takeOver(const std::string &session, uint64_t sequence) {
    std::lock_guard lock(mutex_);
    if (phase_ != Phase::page || sequence != sequence_ || session == owner_ || shuttingDown_) return false;
    owner_ = session;
    ownerSeen_ = Clock::now();
    // The new sequence makes forms loaded before the takeover stale. The worker wakes, finds no
    // answer and goes on waiting at the same page.
    changed();
    return true;
}

std::optional<int32_t> RunState::nextStart() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return shuttingDown_ || startCommand_ || askedLanguage_; });
        // A start already accepted is still handed out during shutdown, and its run ends at its
        // first page with a reason. A pending language switch is dropped.
        if (shuttingDown_ && !startCommand_) return std::nullopt;
        if (startCommand_) {
            const int32_t command = *startCommand_;
            startCommand_.reset();
            return command;
        }
        // No wizard runs and none can start until the switch is over.
        const int32_t column = *askedLanguage_;
        // The hook runs without mutex_, so server threads can still take snapshots meanwhile, and
        // a thread that holds readingTexts while asking for one cannot deadlock with the exclusive
        // lock below.
        lock.unlock();
        std::optional<std::vector<CommandEntry>> commands;
        host::Error error;
        {
            const std::unique_lock texts(texts_);
            commands = switchLanguage_(column, &error);
        }
        if (!commands) std::cerr << "vorl serve: " << error.message << "\n";
        lock.lock();
        // After a failed switch the old column and commands stay. The request is cleared either
        // way, so it is not tried again in a loop.
        if (commands) language_ = {column, std::move(*commands), false};
        askedLanguage_.reset();
        changed();
    }
}

std::optional<Answer> RunState::awaitAnswer(PageView view, host::Error *reason) {
    std::unique_lock lock(mutex_);
    // Needs mutex_ held. The first match wins: a shutdown is reported even if a stop was also
    // asked for.
    const auto stopReason = [&]() -> const char * {
        if (shuttingDown_) return _("The server was stopped; nothing more was sent.");
        if (stopAfterJob_) return _("Stopped after the job, as asked; nothing more was sent.");
        if (Clock::now() - ownerSeen_ > kAbandoned) {
            return _("Nobody answered the page for 30 minutes; the wizard was closed and nothing more was sent.");
        }
        return nullptr;
    };
    // Checked before the page is published, so a stop asked for during the job ends the run
    // without showing another page.
    if (const char *why = stopReason()) {
        host::fail(reason, host::ErrorKind::cancelled, why);
        return std::nullopt;
    }
    view_ = std::move(view);
    answer_.reset();
    sending_ = false;  // the click before this page has been performed
    phase_ = Phase::page;
    pageSince_ = std::time(nullptr);
    changed();
    for (;;) {
        // Wakes now and then to notice a browser that went away.
        changed_.wait_for(lock, std::chrono::seconds(30), [&] { return answer_.has_value() || shuttingDown_; });
        // An answer goes before any reason to stop: one accepted just before a shutdown is still
        // performed. answer() has already set the phase to working.
        if (answer_) {
            std::optional<Answer> answer = std::move(answer_);
            answer_.reset();
            return answer;
        }
        if (const char *why = stopReason()) {
            host::fail(reason, host::ErrorKind::cancelled, why);
            // Leaves the page phase, so a late form is stale while the worker winds the run up.
            phase_ = Phase::working;
            changed();
            return std::nullopt;
        }
    }
}

void RunState::jobStarted(uint64_t total) {
    std::lock_guard lock(mutex_);
    sent_ = 0;
    if (total == 0) return;  // a click that sends nothing: the next page follows at once
    sending_ = true;
    total_ = total;
    jobStart_ = Clock::now();
    // Until the first byte is taken, idle time counts from the start of the job.
    lastData_ = jobStart_.time_since_epoch().count();
    changed();
}

// Takes no lock and does not raise the sequence: progress shows in the next snapshot, but wakes
// nobody.
void RunState::delivered(uint64_t bytes) {
    sent_ += bytes;
    lastData_ = Clock::now().time_since_epoch().count();
}

void RunState::ended(EndReport report) {
    std::lock_guard lock(mutex_);
    // One end per browser that ran a wizard, and at most 16 of them.
    for (auto it = ends_.begin(); ends_.size() >= 16 && it != ends_.end();) it = ends_.erase(it);
    // Uses owner_ as the key, so it must come before owner_ is cleared below.
    ends_[owner_] = std::move(report);
    phase_ = Phase::idle;
    owner_.clear();
    view_.reset();
    sending_ = false;
    stopAfterJob_ = false;
    changed();
}

void RunState::shutDown() {
    std::lock_guard lock(mutex_);
    shuttingDown_ = true;
    // Wakes a worker waiting for a start or for an answer; a click being performed runs on to its
    // next page.
    changed();
}

bool RunState::shuttingDown() const {
    std::lock_guard lock(mutex_);
    return shuttingDown_;
}

bool RunState::working() const {
    std::lock_guard lock(mutex_);
    return phase_ == Phase::working;
}

}  // namespace vorl::serve
