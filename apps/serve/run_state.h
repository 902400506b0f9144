// What the server's threads and the one thread that drives the plug-in
// share: which wizard runs for which browser, the page it waits at, the
// job being sent and how far it got, and how each run ended. The server's
// threads only read copies and hand over answers; the plug-in is called
// from the worker alone.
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

#include "apps/serve/http_request.h"
#include "apps/serve/page_view.h"
#include "hostlib/core/error.h"

namespace vorl::serve {

enum class Phase {
    idle,     // no wizard: the start page
    page,     // a wizard waits for the owner's answer
    working,  // the plug-in runs a click (and may be sending a job)
};

// How a wizard ended, kept for the browser that ran it until its next visit.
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
    bool switching = false;  // a browser asked for another column; the worker restarts the session
};

// Restarts the plug-in's session in column, and the program's messages
// with it; the new command list, or nullopt with *error (the session then
// runs in the column it ran in before).
using LanguageSwitch = std::function<std::optional<std::vector<CommandEntry>>(int32_t column, host::Error *error)>;

struct Snapshot {
    Phase phase = Phase::idle;
    uint64_t sequence = 0;      // changes with every page and phase
    std::string owner;          // the session that runs the wizard
    std::time_t since = 0;      // when it started
    std::time_t pageSince = 0;  // when it began to wait at its page (Phase::page)
    std::string command;        // its current command's name
    std::optional<PageView> view;
    JobProgress progress;
    bool stopAfterJob = false;
    bool shuttingDown = false;
};

class RunState {
public:
    // How long a wizard waits at a page for a browser that went away.
    static constexpr std::chrono::minutes kAbandoned{30};

    // The session's column and commands, and the worker's hook that
    // switches them; both set before the worker starts.
    void setLanguage(int32_t column, std::vector<CommandEntry> commands, LanguageSwitch hook);

    // --- server threads ---
    Snapshot snapshot() const;
    // Starts command id for session; false when a wizard runs or the server
    // stops. *sequence is the sequence right after the start.
    bool start(const std::string &session, int32_t commandId, uint64_t *sequence);
    enum class Posted { accepted, stale, notOwner, invalid };
    // The owner's answer to page `sequence`; a form for an older page is stale.
    Posted answer(const std::string &session, uint64_t sequence, const Fields &form);
    // "Stop after this job": the wizard ends at the next page, nothing more sent.
    bool stopAfterJob(const std::string &session);
    // Waits until the sequence is no longer `sequence` or the time is up.
    void waitForChange(uint64_t sequence, std::chrono::milliseconds limit) const;
    // The owner was seen (keeps an unanswered page from being abandoned).
    void seen(const std::string &session);
    // How the last run of session ended; kept until it starts another.
    std::optional<EndReport> endOf(const std::string &session) const;
    // session takes over the wizard of another browser that waits at page
    // `sequence`; nothing is sent. False when it works on a click (a job
    // may be under way), waits at another page, or is session's own.
    bool takeOver(const std::string &session, uint64_t sequence);
    SessionLanguage language() const;
    // Asks the worker to restart the session in column; false while a
    // wizard runs or starts, or the server stops. *sequence as for start().
    bool chooseLanguage(int32_t column, uint64_t *sequence);
    // Held by a server thread while it words a page: the worker switches
    // the program's language (process-wide) only while nobody holds it.
    std::shared_lock<std::shared_mutex> readingTexts() const { return std::shared_lock(texts_); }

    // --- the worker ---
    // The command to run next; nullopt once the server stops. A language
    // asked for in between is switched here, on the worker's thread, with
    // the hook given to setLanguage.
    std::optional<int32_t> nextStart();
    // Shows view (the job before it, if any, is over) and waits for the
    // owner's answer; nullopt with *reason
    // when the run must end at this page (stop asked, server stopping,
    // browser gone).
    std::optional<Answer> awaitAnswer(PageView view, host::Error *reason);
    // A click is being performed; total bytes it will send (0 for none).
    void jobStarted(uint64_t total);
    void delivered(uint64_t bytes);  // from the write callback
    void ended(EndReport report);

    // SIGTERM or Ctrl-C: no new wizard, the running one ends at its next page.
    void shutDown();
    bool shuttingDown() const;
    // True while a click is being performed (a job may be under way).
    bool working() const;

private:
    using Clock = std::chrono::steady_clock;
    void changed();  // lock held

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    Phase phase_ = Phase::idle;
    uint64_t sequence_ = 1;
    std::string owner_;
    std::time_t since_ = 0;
    std::time_t pageSince_ = 0;
    std::optional<int32_t> startCommand_;
    std::optional<PageView> view_;
    std::optional<Answer> answer_;
    bool stopAfterJob_ = false;
    bool shuttingDown_ = false;
    Clock::time_point ownerSeen_{};
    std::map<std::string, EndReport> ends_;
    SessionLanguage language_;
    std::optional<int32_t> askedLanguage_;
    LanguageSwitch switchLanguage_;
    mutable std::shared_mutex texts_;

    bool sending_ = false;
    uint64_t total_ = 0;
    Clock::time_point jobStart_{};
    std::atomic<uint64_t> sent_{0};
    std::atomic<int64_t> lastData_{0};  // steady clock ticks of the last accepted byte
};

}  // namespace vorl::serve
