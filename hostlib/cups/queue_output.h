// A CUPS queue as the printer: each printer job the plug-in sends becomes a
// raw job of its own on the queue (created, its bytes sent as
// application/vnd.cups-raw, closed), and the output waits for the
// scheduler to say how the job ended before the wizard goes on, so a sheet
// is on paper before its reading page asks for values. The scheduler is the
// one libcups finds (CUPS_SERVER, client.conf, else the local one).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hostlib/cups/cups_queues.h"
#include "hostlib/core/error.h"
#include "hostlib/outputs/output_target.h"
#include "hostlib/outputs/printer_output.h"

namespace vorl::host {

// "a (idle), b (stopped)" or "none", for messages.
std::string describeQueues(const std::vector<CupsQueue> &queues);

struct QueueJob {
    int id = 0;
    uint64_t bytes = 0;
    std::string state;   // "completed", "aborted", ... as the scheduler said last
    bool ended = false;  // false: still pending or processing when the wait ran out
    // For a queue whose device is a regular file (file:PATH): the bytes the
    // file grew by while the job ran; -1 when the device is no such file.
    int64_t deviceGrew = -1;
    // The device is a file: path, but a FIFO or a character device, whose
    // size says nothing of what reached it.
    bool deviceUnmeasured = false;
};

class QueueOutput : public PrinterOutput {
public:
    ~QueueOutput() override;
    QueueOutput(const QueueOutput &) = delete;
    QueueOutput &operator=(const QueueOutput &) = delete;

    // Checks the queue before anything is sent: null with *error (kind
    // printer) when the scheduler cannot be reached, the queue does not
    // exist (the message lists those that do), is stopped or refuses jobs
    // (kind usage for a name no queue can have). wait bounds how long each
    // job may take to end.
    static std::unique_ptr<QueueOutput> open(const std::string &queue, const std::string &title,
                                             std::chrono::milliseconds wait, Error *error);

    // Bytes of the current job; the first write after a job ended starts a
    // new one. -1 on failure, after which failed() says why.
    int32_t write(const uint8_t *bytes, int32_t length) override;

    // The end of a perform call: closes the job it sent, if any.
    void performed() override { endJob(); }

    // Closes the current job, if any, and waits for its final state: false
    // (with failed()) when the scheduler refuses the job or it ends
    // stopped, canceled or aborted.
    bool endJob();

    // Ends the last job.
    bool finish(Error *error) override { return endJob() || !failed(error); }

    // "CUPS queue NAME: job 12 completed (139 bytes); job 13 ..."
    std::string report() const override;

    const std::string &queue() const { return queue_; }
    const std::vector<QueueJob> &jobs() const { return jobs_; }

    struct Connection;  // one HTTP connection to the scheduler

private:
    QueueOutput(std::string queue, std::string title, std::chrono::milliseconds wait,
                std::unique_ptr<Connection> connection);
    bool failWith(std::string what);
    bool startJob();
    bool waitForJob(QueueJob *job);

    std::string queue_;
    std::string title_;
    std::chrono::milliseconds wait_;
    std::unique_ptr<Connection> connection_;
    std::vector<QueueJob> jobs_;
    std::string deviceFile_;         // the file of a file: device, else empty
    int64_t deviceSizeBefore_ = -1;  // the device file's size at the job's start; -1: not a regular file
    bool deviceUnmeasured_ = false;  // the device file is a FIFO or a character device
    bool jobOpen_ = false;
};

}  // namespace vorl::host
