/*
 * Builds the history lines of a wizard run by watching its pages, choices and hand-overs, and
 * appends finished lines to the history file. JobLog keeps one command open at a time and measures
 * its bytes as the growth of the output's delivered count between open and closeCurrent. The owner
 * must call close at the end, or the last command gets no line.
 */
#include "hostlib/run/job_history.h"

#include "hostlib/session/printer_profile.h"

namespace vorl::host {

namespace {

std::chrono::system_clock::time_point now() {
    return std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
}

}  // namespace

HistoryEntry historyEntry(std::string host, std::string command) {
    HistoryEntry entry;
    entry.time = now();
    entry.host = std::move(host);
    entry.command = std::move(command);
    return entry;
}

void JobLog::open(int32_t command) {
    isOpen_ = true;
    current_ = historyEntry(host_, std::string(commandSlug(command)));
    deliveredAtStart_ = output_.delivered();
}

void JobLog::closeCurrent(JobEnd end) {
    if (!isOpen_) return;
    isOpen_ = false;
    // With 500 bytes delivered at the start and 1700 now, this command sent 1200.
    current_.bytes = output_.delivered() - deliveredAtStart_;
    current_.end = end;
    if (current_.bytes > 0) entries_.push_back(current_);
}

void JobLog::page(const PageAt &at) {
    // The first command has no hand-over before it, so its first page opens it.
    if (!isOpen_) open(at.command->id);
    inner_.page(at);
}

// Notes the choice before passing it on, while current_ is still the command it was made in.
void JobLog::chose(const PageAt &at, const Choice &choice) {
    if (at.command->id == kHeadCleaningId && at.step == 1 && choice.button == kCleaningStartButton) {
        current_.choices = cleaningChoiceName(choice.radio);
    }
    if (at.command->id == kNozzleCheckId && at.step == kPatternPageStep && choice.button == kPatternGoodButton) {
        current_.choices = kPatternGood;
    }
    inner_.chose(at, choice);
}

// The old command is closed first, so bytes sent from here on count for the new one.
void JobLog::handOver(const CommandHandler &command) {
    closeCurrent(JobEnd::finished);
    open(command.id);
    inner_.handOver(command);
}

void JobLog::close(JobEnd end) { closeCurrent(end); }

JobEnd jobEndOf(bool ended, int32_t status, const Error &stopped) {
    if (ended) {
        if (status == STATUS_FINISH) return JobEnd::finished;
        if (status == STATUS_CANCEL) return JobEnd::cancelled;
        return JobEnd::failed;
    }
    return stopped.kind == ErrorKind::cancelled ? JobEnd::stopped : JobEnd::failed;
}

bool appendJobHistory(const std::vector<HistoryEntry> &entries, Error *error) {
    const std::string path = historyPath();
    for (const HistoryEntry &entry : entries) {
        // Stops at the first line that cannot be written; those before it stay in the history.
        if (entry.bytes > 0 && !appendHistory(path, entry, error)) return false;
    }
    return true;
}

}  // namespace vorl::host
