// The run engine's adapter for an event-driven host (a web server, a GUI):
// the one thread that calls the plug-in (the worker, runThreadedWizards)
// runs each wizard on the engine and hands every page over as a copy
// (page_view.h); the host's own threads read snapshots, hand answers back,
// and each answer is checked against the copy it was given for, so an
// answer to an older page is refused. Which wizard runs for which owner (a
// browser's session), the job being sent and how far it got, how each run
// ended and the session's language are kept here too, so the host copies
// nothing and never touches plug-in memory.
//
// Every wait of the worker ends within a tenth of a second of a stop
// request (stop_request.h), with nothing more sent.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "hostlib/core/error.h"
#include "hostlib/outputs/output_target.h"
#include "hostlib/run/job_runner.h"
#include "hostlib/run/page_view.h"
#include "hostlib/run/presenter.h"
#include "hostlib/session/choice.h"
#include "hostlib/session/session.h"

namespace vorl::host {

enum class Phase {
    idle,     // no wizard: the start page
    page,     // a wizard waits for the owner's answer
    working,  // the plug-in runs a click (and may be sending a job)
};

// How a wizard ended, worded by the host on the worker's thread and kept
// for the owner that ran it until its next visit.
struct EndReport {
    std::string command;   // the command's name
    std::string headline;  // "Finished.", "Cancelled.", ...
    std::string detail;    // what reached the printer, or the error
    bool failed = false;
    std::string summary;  // the output's own report (the virtual printer's), shown on request
};

struct JobProgress {
    bool sending = false;    // a job is under way
    uint64_t sent = 0;       // bytes the printer took
    uint64_t total = 0;      // bytes of the job (0: not known)
    double seconds = 0;      // since the job started
    double idleSeconds = 0;  // since the printer last took a byte
};

struct CommandEntry {
    int32_t id = 0;
    std::string name;  // as the plug-in lists it, in the session's language
};

// The catalogue column the plug-in's session runs in, and its commands.
struct SessionLanguage {
    int32_t column = 0;
    std::vector<CommandEntry> commands;
    bool switching = false;  // another column was asked for; the worker restarts the session
};

// Restarts the plug-in's session in column, and the program's messages
// with it; the new command list, or nullopt with *error (the session then
// runs in the column it ran in before).
using LanguageSwitch = std::function<std::optional<std::vector<CommandEntry>>(int32_t column, Error *error)>;

struct Snapshot {
    Phase phase = Phase::idle;
    uint64_t sequence = 0;      // changes with every page and phase
    std::string owner;          // who runs the wizard
    std::time_t since = 0;      // when it started
    std::time_t pageSince = 0;  // when it began to wait at its page (Phase::page)
    std::string command;        // its current command's name
    std::optional<PageView> view;
    JobProgress progress;
    bool stopAfterJob = false;
    bool shuttingDown = false;
};

class ThreadedPresenter : public Presenter {
public:
    // How long a wizard waits at a page for an owner that went away.
    static constexpr std::chrono::minutes kAbandoned{30};

    // stopped: why a run ends at its page when the host shuts down or a stop
    // request comes ("The server was stopped; nothing more was sent.").
    explicit ThreadedPresenter(std::string stopped) : stopped_(std::move(stopped)) {}

    // The session's column and commands, and the worker's hook that
    // switches them; both set before the worker starts.
    void setLanguage(int32_t column, std::vector<CommandEntry> commands, LanguageSwitch hook);

    // --- the host's threads ---
    Snapshot snapshot() const;
    // Starts command id for owner; false when a wizard runs or the host
    // stops. *sequence is the sequence right after the start.
    bool start(const std::string &owner, int32_t commandId, uint64_t *sequence);
    enum class Posted { accepted, stale, notOwner, invalid };
    // The owner's answer to page `sequence`, read by read from the copy of
    // the page (nullopt: not an answer) and checked against it; an answer to
    // an older page is stale.
    using AnswerReader = std::function<std::optional<Choice>(const PageView &view)>;
    Posted answer(const std::string &owner, uint64_t sequence, const AnswerReader &read);
    // "Stop after this job": the wizard ends at the next page, nothing more sent.
    bool stopAfterJob(const std::string &owner);
    // Waits until the sequence is no longer `sequence` or the time is up.
    void waitForChange(uint64_t sequence, std::chrono::milliseconds limit) const;
    // The owner was seen (keeps an unanswered page from being abandoned).
    void seen(const std::string &owner);
    // How the last run of owner ended; kept until it starts another.
    std::optional<EndReport> endOf(const std::string &owner) const;
    // owner takes over the wizard of another that waits at page `sequence`;
    // nothing is sent. False when it works on a click (a job may be under
    // way), waits at another page, or is owner's own.
    bool takeOver(const std::string &owner, uint64_t sequence);
    SessionLanguage language() const;
    // Asks the worker to restart the session in column; false while a
    // wizard runs or starts, or the host stops. *sequence as for start().
    bool chooseLanguage(int32_t column, uint64_t *sequence);
    // The output the next wizards open instead of the setup's (one the
    // person chose between wizards): false while a wizard runs or starts,
    // or the host stops; the wizard under way keeps its own. *sequence as
    // for start().
    bool chooseTarget(OutputTarget target, uint64_t *sequence);
    // The output chosen so; nullopt: the setup's.
    std::optional<OutputTarget> chosenTarget() const;
    // Held by a host thread while it words a page: the worker switches the
    // program's language (process-wide) only while nobody holds it.
    std::shared_lock<std::shared_mutex> readingTexts() const { return std::shared_lock(texts_); }
    // No new wizard; the running one ends at its next page.
    void shutDown();
    bool shuttingDown() const;
    // True while a click is being performed (a job may be under way).
    bool working() const;

    // --- the worker ---
    // The command to run next; nullopt once the host stops. A language asked
    // for in between is switched here, on the worker's thread.
    std::optional<int32_t> nextStart();
    // Hands view over and waits for the owner's answer; nullopt with
    // *reason when the run must end at this page (stop asked, host
    // stopping, a stop request, owner gone).
    std::optional<Choice> awaitAnswer(PageView view, Error *reason);
    void endRun(EndReport report);

    // What each run of runThreadedWizards looks like to the host.
    struct Dressing {
        ImageLookup images;
        // Words a page before it is handed over, given the run's notices so far.
        std::function<void(PageView *view, const std::vector<std::string> &notices)> page;
        // Said with a page a question is asked about: how to answer yes
        // (the same button again) or no (any other).
        std::function<std::string()> confirmHint;
        // The same for the question before a job the printer's status
        // speaks against (status_check.h).
        std::function<std::string()> sendHint;
        // Words the end of a run, given its notices.
        std::function<EndReport(const RunEnd &end, const std::vector<std::string> &notices)> end;
    };
    // Before each run (the worker).
    void beginRun(const Dressing *dressing);

    // Presenter, called on the worker by the engine.
    std::optional<Choice> show(const PageAt &at, Error *error) override;
    std::optional<bool> confirm(const std::string &question, Error *error) override;
    std::optional<bool> confirmSend(const std::string &question, Error *error) override;
    void notice(const std::string &line) override;
    void announce(const std::string &) override {}  // every page names the output
    void jobStarting(uint64_t total) override;
    void progress(const ProgressSnapshot &now) override { tell(now.sent); }
    void jobSent(const ProgressSnapshot &job, bool) override {
        tell(job.sent);
        told_ = 0;
    }
    void ended(const RunEnd &end) override;

private:
    using Clock = std::chrono::steady_clock;
    void changed();  // lock held
    void tell(uint64_t sent);
    const char *stopReason() const;  // lock held
    // The page last answered again with question and hint on it: the same button again is yes.
    std::optional<bool> askAgain(const std::string &question, const std::function<std::string()> &hint, Error *error);

    const std::string stopped_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    Phase phase_ = Phase::idle;
    uint64_t sequence_ = 1;
    std::string owner_;
    std::time_t since_ = 0;
    std::time_t pageSince_ = 0;
    std::optional<int32_t> startCommand_;
    std::optional<PageView> view_;
    std::optional<Choice> answer_;
    bool stopAfterJob_ = false;
    bool shuttingDown_ = false;
    Clock::time_point ownerSeen_{};
    std::map<std::string, EndReport> ends_;
    SessionLanguage language_;
    std::optional<int32_t> askedLanguage_;
    LanguageSwitch switchLanguage_;
    std::optional<OutputTarget> target_;
    mutable std::shared_mutex texts_;

    bool sending_ = false;
    uint64_t total_ = 0;
    Clock::time_point jobStart_{};
    std::atomic<uint64_t> sent_{0};
    std::atomic<int64_t> lastData_{0};  // steady clock ticks of the last accepted byte

    // The worker's own, for the run under way.
    const Dressing *dressing_ = nullptr;
    std::vector<std::string> notices_;
    std::optional<PageView> shown_;  // the page last answered, as handed over
    Choice answered_;
    uint64_t told_ = 0;
};

struct ThreadedSetup {
    Session *session = nullptr;
    // Opened afresh for each wizard run, unless the presenter was given
    // another between wizards (chooseTarget): then that one, the same way.
    OutputTarget target;
    RunnerSettings settings;  // the runner's, for each run; its notices go to the run's too
    std::string titlePrefix;  // the output's job title: prefix and the command's slug
    // The dressing of a run onto the output it opens.
    std::function<ThreadedPresenter::Dressing(const OutputTarget &target)> dress;
};

// The worker: runs wizards on the engine until the presenter shuts down;
// returns when no wizard runs.
void runThreadedWizards(const ThreadedSetup &setup, ThreadedPresenter &presenter);

}  // namespace vorl::host
