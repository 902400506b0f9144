// A run's lines for the maintenance history (history.h), command by
// command: which command sent bytes, what the person chose that the history
// keeps (the head cleaning's heads, a nozzle check's pattern called good),
// how many bytes reached the output and how the command ended. The job
// runner keeps them and appends them when its output is a real one; the
// care advice (care_advice.h) reads them back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostlib/userfiles/history.h"
#include "hostlib/outputs/printer_output.h"
#include "hostlib/run/wizard_run.h"

namespace vorl::host {

// Passes everything on to inner and notes each command of the walk.
class JobLog : public Observer {
public:
    JobLog(Observer &inner, const PrinterOutput &output, std::string host)
        : inner_(inner), output_(output), host_(std::move(host)) {}

    void page(const PageAt &at) override;
    void beforeChoice(Parameter &page) override { inner_.beforeChoice(page); }
    void chose(const PageAt &at, const Choice &choice) override;
    void handOver(const CommandHandler &command) override;
    void notice(const std::string &line) override { inner_.notice(line); }
    void announce(const std::string &line) override { inner_.announce(line); }

    // The last command ended so.
    void close(JobEnd end);
    const std::vector<HistoryEntry> &entries() const { return entries_; }

private:
    void open(int32_t command);
    void closeCurrent(JobEnd end);

    Observer &inner_;
    const PrinterOutput &output_;
    std::string host_;
    bool isOpen_ = false;
    HistoryEntry current_;
    uint64_t deliveredAtStart_ = 0;
    std::vector<HistoryEntry> entries_;
};

// A line for the history, stamped now (whole seconds): host and command;
// the caller fills in what the job chose, sent and how it ended.
HistoryEntry historyEntry(std::string host, std::string command);

// The end the history gives a wizard run: finished or cancelled when the
// plug-in ended it, stopped for a stop request, failed otherwise.
JobEnd jobEndOf(bool ended, int32_t status, const Error &stopped);

// Appends entries (those that sent bytes) to the history: false with
// *error when it cannot be written (a warning for the caller, never a
// failed job).
bool appendJobHistory(const std::vector<HistoryEntry> &entries, Error *error);

}  // namespace vorl::host
