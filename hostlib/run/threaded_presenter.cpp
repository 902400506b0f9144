/*
 * Couples the host's threads and the worker through one mutex and one condition variable. A run
 * goes from start through nextStart to beginRun, then back and forth between awaitAnswer, which
 * puts a page up, and answer, which takes the reply, until endRun makes the phase idle again.
 * changed() raises sequence_, the number by which a host thread tells what it has seen. The
 * worker's own fields (dressing_, notices_, shown_, answered_, told_) are used without the lock,
 * so host threads must not touch them; sent_ and lastData_ are atomic because the worker updates
 * them without it too.
 */
#include "hostlib/run/threaded_presenter.h"

#include "hostlib/core/stop_request.h"
#include "hostlib/run/run_engine.h"
#include "hostlib/session/printer_profile.h"
#include "hostlib/text/i18n.h"

namespace vorl::host {

namespace {

// How often a wait of the worker looks for a stop request.
constexpr std::chrono::milliseconds kStopLook{100};

}  // namespace

// Copied under one lock, so phase, sequence and view belong together and the sequence can be
// handed back with an answer to that view.
Snapshot ThreadedPresenter::snapshot() const {
    std::lock_guard lock(mutex_);
    Snapshot out;
    out.phase = phase_;
    out.sequence = sequence_;
    out.owner = owner_;
    out.since = since_;
    out.pageSince = pageSince_;
    out.view = view_;
    out.command = view_ ? view_->commandName : std::string();
    out.stopAfterJob = stopAfterJob_;
    out.shuttingDown = shuttingDown_;
    out.progress.sending = sending_;
    if (sending_) {
        const Clock::time_point now = Clock::now();
        out.progress.sent = sent_.load();
        out.progress.total = total_;
        out.progress.seconds = std::chrono::duration<double>(now - jobStart_).count();
        const Clock::time_point last{Clock::duration{lastData_.load()}};
        out.progress.idleSeconds = std::chrono::duration<double>(now - last).count();
    }
    return out;
}

// Worker and host threads wait on the same condition variable for different things, so all are
// woken; notify_one could pick a waiter whose condition is still false.
void ThreadedPresenter::changed() {
    ++sequence_;
    changed_.notify_all();
}

bool ThreadedPresenter::start(const std::string &owner, int32_t commandId, uint64_t *sequence) {
    std::lock_guard lock(mutex_);
    // The phase stays idle while a language switch is pending, so askedLanguage_ is tested too.
    // The phase turns to working here, not when the worker wakes, so a second start in between is
    // refused.
    if (phase_ != Phase::idle || shuttingDown_ || startCommand_ || askedLanguage_) return false;
    owner_ = owner;
    since_ = std::time(nullptr);
    ownerSeen_ = Clock::now();
    startCommand_ = commandId;
    stopAfterJob_ = false;
    view_.reset();
    ends_.erase(owner);
    phase_ = Phase::working;
    changed();
    *sequence = sequence_;
    return true;
}

// read runs with the mutex held and must not call back into this presenter, which would lock it
// again. Someone else's answer is notOwner even for an old page. An invalid answer leaves page and
// sequence as they were, so the owner can try again. An accepted one raises the sequence: once
// page 7 is answered, a second click for 7 is stale.
ThreadedPresenter::Posted ThreadedPresenter::answer(const std::string &owner, uint64_t sequence,
                                                    const AnswerReader &read) {
    std::lock_guard lock(mutex_);
    if (phase_ == Phase::idle) return Posted::stale;  // the wizard it belonged to is over
    if (owner != owner_) return Posted::notOwner;
    if (phase_ != Phase::page || sequence != sequence_ || !view_) return Posted::stale;
    std::optional<Choice> answer = read(*view_);
    if (!answer || !choiceFits(*view_, *answer)) return Posted::invalid;
    answer_ = std::move(answer);
    ownerSeen_ = Clock::now();
    phase_ = Phase::working;
    changed();
    return Posted::accepted;
}

// Only sets a flag, which stopReason reads when the next page is put up; endRun clears it if no
// page comes. Asking again returns true without raising the sequence.
bool ThreadedPresenter::stopAfterJob(const std::string &owner) {
    std::lock_guard lock(mutex_);
    if (phase_ != Phase::working || owner != owner_) return false;
    if (!stopAfterJob_) {
        stopAfterJob_ = true;
        changed();
    }
    return true;
}

// Returns at once when the sequence has already moved, so a change between a caller's snapshot and
// this wait is not lost.
void ThreadedPresenter::waitForChange(uint64_t sequence, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return sequence_ != sequence; });
}

void ThreadedPresenter::seen(const std::string &owner) {
    std::lock_guard lock(mutex_);
    if (phase_ != Phase::idle && owner == owner_) ownerSeen_ = Clock::now();
}

std::optional<EndReport> ThreadedPresenter::endOf(const std::string &owner) const {
    std::lock_guard lock(mutex_);
    const auto found = ends_.find(owner);
    if (found == ends_.end()) return std::nullopt;
    return found->second;
}

void ThreadedPresenter::setLanguage(int32_t column, std::vector<CommandEntry> commands, LanguageSwitch hook) {
    std::lock_guard lock(mutex_);
    language_ = {column, std::move(commands), false};
    switchLanguage_ = std::move(hook);
}

SessionLanguage ThreadedPresenter::language() const {
    std::lock_guard lock(mutex_);
    SessionLanguage out = language_;
    out.switching = askedLanguage_.has_value();
    return out;
}

bool ThreadedPresenter::chooseLanguage(int32_t column, uint64_t *sequence) {
    std::lock_guard lock(mutex_);
    if (phase_ != Phase::idle || shuttingDown_ || startCommand_ || askedLanguage_ || !switchLanguage_) return false;
    askedLanguage_ = column;
    changed();
    *sequence = sequence_;
    return true;
}

bool ThreadedPresenter::chooseTarget(OutputTarget target, uint64_t *sequence) {
    std::lock_guard lock(mutex_);
    if (phase_ != Phase::idle || shuttingDown_ || startCommand_) return false;
    target_ = std::move(target);
    changed();
    *sequence = sequence_;
    return true;
}

std::optional<OutputTarget> ThreadedPresenter::chosenTarget() const {
    std::lock_guard lock(mutex_);
    return target_;
}

// Raises the sequence, so the new owner must answer with the number returned by a fresh snapshot,
// not the one passed in here. The time allowed for an unanswered page starts over.
bool ThreadedPresenter::takeOver(const std::string &owner, uint64_t sequence) {
    std::lock_guard lock(mutex_);
    if (phase_ != Phase::page || sequence != sequence_ || owner == owner_ || shuttingDown_) return false;
    owner_ = owner;
    ownerSeen_ = Clock::now();
    changed();
    return true;
}

std::optional<int32_t> ThreadedPresenter::nextStart() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return shuttingDown_ || startCommand_ || askedLanguage_; });
        // A start accepted before the shutdown is still handed out, so that its owner gets an end
        // report; awaitAnswer refuses any page it reaches. A language switch still pending is
        // dropped.
        if (shuttingDown_ && !startCommand_) return std::nullopt;
        if (startCommand_) {
            const int32_t command = *startCommand_;
            startCommand_.reset();
            return command;
        }
        // No wizard runs and none can start until the switch is over.
        const int32_t column = *askedLanguage_;
        // mutex_ is released before texts_ is taken, and taken again only after texts_ is free. A
        // host thread holding readingTexts() can thus still call snapshot(); keeping mutex_ here
        // could leave the two waiting for each other.
        lock.unlock();
        std::optional<std::vector<CommandEntry>> commands;
        Error error;
        {
            const std::unique_lock texts(texts_);
            commands = switchLanguage_(column, &error);
        }
        lock.lock();
        // After a failed switch the old column and list stay. askedLanguage_ is cleared either
        // way, or start would go on refusing.
        if (commands) language_ = {column, std::move(*commands), false};
        askedLanguage_.reset();
        changed();
    }
}

// The order picks the wording when several reasons hold. Abandonment is counted from the owner's
// last sign, not from when the page came up.
const char *ThreadedPresenter::stopReason() const {
    if (shuttingDown_ || stopRequested() != StopLevel::none) return stopped_.c_str();
    if (stopAfterJob_) return _("Stopped after the job, as asked; nothing more was sent.");
    if (Clock::now() - ownerSeen_ > kAbandoned) {
        return _("Nobody answered the page for 30 minutes; the wizard was closed and nothing more was sent.");
    }
    return nullptr;
}

std::optional<Choice> ThreadedPresenter::awaitAnswer(PageView view, Error *reason) {
    std::unique_lock lock(mutex_);
    // A stop asked for during a job takes effect here, before the next page is shown.
    if (const char *why = stopReason()) {
        fail(reason, ErrorKind::cancelled, why);
        return std::nullopt;
    }
    view_ = std::move(view);
    answer_.reset();
    sending_ = false;  // the click before this page has been performed
    phase_ = Phase::page;
    pageSince_ = std::time(nullptr);
    changed();
    for (;;) {
        // Wakes often enough to hear a stop request within a second.
        changed_.wait_for(lock, kStopLook, [&] { return answer_.has_value() || shuttingDown_; });
        // Looked at before the stop reasons, so an answer already accepted is delivered even if a
        // shutdown came just after it.
        if (answer_) {
            std::optional<Choice> answer = std::move(answer_);
            answer_.reset();
            return answer;
        }
        if (const char *why = stopReason()) {
            fail(reason, ErrorKind::cancelled, why);
            // Leaves Phase::page under the same lock, so no answer can be accepted for a page the
            // worker has given up.
            phase_ = Phase::working;
            changed();
            return std::nullopt;
        }
    }
}

void ThreadedPresenter::jobStarting(uint64_t total) {
    std::lock_guard lock(mutex_);
    sent_ = 0;
    if (total == 0) return;  // a click that sends nothing: the next page follows at once
    sending_ = true;
    total_ = total;
    jobStart_ = Clock::now();
    // Until the first byte is taken, idle time counts from the job's start.
    lastData_ = jobStart_.time_since_epoch().count();
    changed();
}

// sent is the running count of one job, so only its growth is added: 100, then 250, adds 100 and
// 150. jobSent sets told_ back to 0, so a further job's first 50 brings the sum to 300 unless
// jobStarting cleared it. A count below told_ adds nothing and becomes the new base.
void ThreadedPresenter::tell(uint64_t sent) {
    if (sent > told_) {
        sent_ += sent - told_;
        lastData_ = Clock::now().time_since_epoch().count();
    }
    told_ = sent;
}

void ThreadedPresenter::endRun(EndReport report) {
    std::lock_guard lock(mutex_);
    // One end per owner that ran a wizard, and at most 16 of them.
    for (auto it = ends_.begin(); ends_.size() >= 16 && it != ends_.end();) it = ends_.erase(it);
    // Filed before owner_ is cleared, and under the owner of this moment: after a takeover the
    // report goes to the new owner.
    ends_[owner_] = std::move(report);
    phase_ = Phase::idle;
    owner_.clear();
    view_.reset();
    sending_ = false;
    stopAfterJob_ = false;
    changed();
}

void ThreadedPresenter::shutDown() {
    std::lock_guard lock(mutex_);
    shuttingDown_ = true;
    changed();
}

bool ThreadedPresenter::shuttingDown() const {
    std::lock_guard lock(mutex_);
    return shuttingDown_;
}

bool ThreadedPresenter::working() const {
    std::lock_guard lock(mutex_);
    return phase_ == Phase::working;
}

// Keeps only the pointer, so the dressing must stay alive until the next beginRun.
void ThreadedPresenter::beginRun(const Dressing *dressing) {
    dressing_ = dressing;
    notices_.clear();
    shown_.reset();
    told_ = 0;
}

std::optional<Choice> ThreadedPresenter::show(const PageAt &at, Error *error) {
    PageView view = viewPage(*at.command, *at.page, at.step, dressing_ != nullptr ? dressing_->images : ImageLookup{});
    if (dressing_ != nullptr && dressing_->page) dressing_->page(&view, notices_);
    // Copied after the dressing and before the move, so that askAgain can repeat the page as the
    // owner saw it.
    shown_ = view;
    std::optional<Choice> answer = awaitAnswer(std::move(view), error);
    if (answer) answered_ = *answer;
    return answer;
}

std::optional<bool> ThreadedPresenter::confirm(const std::string &question, Error *error) {
    return askAgain(question, dressing_ != nullptr ? dressing_->confirmHint : nullptr, error);
}

std::optional<bool> ThreadedPresenter::confirmSend(const std::string &question, Error *error) {
    return askAgain(question, dressing_ != nullptr ? dressing_->sendHint : nullptr, error);
}

std::optional<bool> ThreadedPresenter::askAgain(const std::string &question, const std::function<std::string()> &ask,
                                                Error *error) {
    // The page the question is about, again, as it was answered, with the
    // question on it: the same button again is yes.
    if (!shown_) return false;
    PageView view = *shown_;
    const std::string hint = ask ? ask() : std::string();
    view.notice = hint.empty() ? question : question + " " + hint;
    // Puts the owner's radio and picker values back, so pressing the same button repeats the whole
    // answer.
    view.radio = answered_.radio;
    for (size_t i = 0; i < view.pickers.size() && i < answered_.pickers.size(); ++i) {
        view.pickers[i].value = answered_.pickers[i];
    }
    const int32_t asked = answered_.button;
    const std::optional<Choice> again = awaitAnswer(std::move(view), error);
    if (!again) return std::nullopt;
    answered_ = *again;
    // Only the button is compared; a changed radio or picker does not turn a yes into a no.
    return again->button == asked;
}

void ThreadedPresenter::notice(const std::string &line) { notices_.push_back(line); }

void ThreadedPresenter::ended(const RunEnd &end) {
    EndReport report;
    if (dressing_ != nullptr && dressing_->end) {
        report = dressing_->end(end, notices_);
    } else {
        report.command = end.start != nullptr && end.start->name != nullptr ? end.start->name : "";
        report.failed = !end.done;
        report.detail = end.error.message;
    }
    endRun(std::move(report));
}

void runThreadedWizards(const ThreadedSetup &setup, ThreadedPresenter &presenter) {
    while (const std::optional<int32_t> id = presenter.nextStart()) {
        CommandHandler *command = setup.session->byId(*id);
        if (command == nullptr) {
            // start() has already set the phase to working, so the run is closed here although
            // nothing ran; otherwise later starts would be refused.
            presenter.endRun({"vorl", "Nothing was sent.", "the plug-in lists no such command", true, {}});
            continue;
        }
        // Read once the run started: no other can be chosen until it ends.
        const OutputTarget target = presenter.chosenTarget().value_or(setup.target);
        const ThreadedPresenter::Dressing dressing = setup.dress ? setup.dress(target) : ThreadedPresenter::Dressing{};
        presenter.beginRun(&dressing);
        // A copy for each run, since title and notices are set per run. echo keeps the host's own
        // function, which the new notices replaces.
        RunnerSettings settings = setup.settings;
        settings.open.title = setup.titlePrefix + std::string(commandSlug(command->id));
        // The output's notices (waiting for a reader, a stalled printer) go
        // to the host's own place too, as they happen.
        settings.notices = [&presenter, echo = setup.settings.notices](std::string_view line) {
            if (echo) echo(line);
            presenter.notice(std::string(line));
        };
        RunEngine engine(*setup.session, target, settings);
        RunEnd end;
        runWizardJob(engine, *command, presenter, nullptr, &end);
        presenter.beginRun(nullptr);  // the dressing was the run's
    }
}

}  // namespace vorl::host
