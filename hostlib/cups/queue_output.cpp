/*
 * Sends raw print data to a CUPS queue as jobs and follows each job until it ends, is held, gets
 * stuck or its time is up. Opening checks that the queue exists, runs and accepts jobs; the first
 * write then creates a job, later writes stream into it over the same connection, and endJob
 * closes the document and polls the scheduler. jobOpen_ marks a job whose data is not complete,
 * which the destructor cancels. For a queue that prints to a file, the size before and after shows
 * whether the bytes arrived.
 */
#include "hostlib/cups/queue_output.h"

#include <cups/cups.h>
#include <sys/stat.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <optional>
#include <thread>

#include "hostlib/cups/cups_scheduler.h"
#include "hostlib/core/stop_request.h"
#include "hostlib/text/i18n.h"

namespace vorl::host {

// Owns the HTTP connection, so the early returns in open() and the reset() in the destructor close
// it without further code.
struct QueueOutput::Connection {
    http_t *http = nullptr;
    ~Connection() {
        if (http != nullptr) httpClose(http);
    }
};

namespace {

// IPP's job states 3..9 by name.
const char *jobStateName(int state) {
    static const char *const kNames[] = {"pending",  "held",    "processing", "stopped",
                                         "canceled", "aborted", "completed"};
    // The same offset scheme as for printers: state 9 gives index 9 - 3 = 6, "completed", and
    // anything outside 3 to 9 gives "unknown".
    return state >= IPP_JSTATE_PENDING && state <= IPP_JSTATE_COMPLETED ? kNames[state - IPP_JSTATE_PENDING]
                                                                        : "unknown";
}

// What the scheduler said of a job: " (its state reasons): the printer's
// message", either part left out when empty.
std::string detail(const std::string &reasons, const std::string &message) {
    // With the reasons "a, b" and the message "no paper" the result is " (a, b): no paper"; with
    // both empty it is "", so it can be placed directly behind a word in a sentence.
    return (reasons.empty() ? "" : " (" + reasons + ")") + (message.empty() ? "" : ": " + message);
}

// A job that ended other than completed (IPP job state value, 7..9): %1$s
// the job's id, %2$s the queue, %3$s detail(), %4$s the bytes sent, %5$s the
// state's name.
const char *endedPattern(int value, uint64_t bytes) {
    // TRANSLATORS: in these four, both forms are the same in English; give
    // each form of your language. %3$s is empty or " (the job's state
    // reasons): the printer's message".
    switch (value) {
        case IPP_JSTATE_STOPPED:
            return P_("job %1$s on %2$s ended stopped%3$s; %4$s bytes had been sent",
                      "job %1$s on %2$s ended stopped%3$s; %4$s bytes had been sent", bytes);
        case IPP_JSTATE_CANCELED:
            return P_("job %1$s on %2$s ended canceled%3$s; %4$s bytes had been sent",
                      "job %1$s on %2$s ended canceled%3$s; %4$s bytes had been sent", bytes);
        case IPP_JSTATE_ABORTED:
            return P_("job %1$s on %2$s ended aborted%3$s; %4$s bytes had been sent",
                      "job %1$s on %2$s ended aborted%3$s; %4$s bytes had been sent", bytes);
        // waitForJob calls this for states from stopped upwards except completed, so values above
        // 9 end up here, and their name, "unknown", fills %5$s.
        default:
            return P_("job %1$s on %2$s ended %5$s%3$s; %4$s bytes had been sent",
                      "job %1$s on %2$s ended %5$s%3$s; %4$s bytes had been sent", bytes);
    }
}

// IPP's success codes run up to IPP_STATUS_OK_CONFLICTING, so answers that ignored or replaced
// some attributes still count as successful.
bool requestFailed() { return cupsLastError() > IPP_STATUS_OK_CONFLICTING; }

std::string printerUri(const std::string &queue) {
    char uri[HTTP_MAX_URI];
    // The URI only names the queue within the request; which scheduler receives it depends on the
    // connection. Assembling it through libcups encodes characters that may not stand in a URI as
    // they are.
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     queue.c_str());
    return uri;
}

// The queue's printer-state-message when it is stopped (maybe empty);
// nullopt while it is not.
std::optional<std::string> stoppedBecause(http_t *http, const std::string &queue) {
    static const char *const kAttributes[] = {"printer-state", "printer-state-message"};
    ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri(queue).c_str());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(kAttributes)), nullptr, kAttributes);
    ipp_t *response = cupsDoRequest(http, request, "/");
    bool stopped = false;
    // When the request fails, no attribute is found and the queue counts as not stopped. The
    // polling loop then carries on, and its next job request reports a connection that is really
    // broken.
    if (ipp_attribute_t *state = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM)) {
        stopped = ippGetInteger(state, 0) == IPP_PSTATE_STOPPED;
    }
    std::string why;
    if (ipp_attribute_t *message = ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT)) {
        if (const char *text = ippGetString(message, 0, nullptr)) why = text;
    }
    ippDelete(response);
    // The two empty cases differ: nullopt means the queue is not stopped, while an empty string
    // means it is stopped and gave no message.
    if (!stopped) return std::nullopt;
    return why;
}

std::optional<std::vector<CupsQueue>> queuesOn(http_t *http, Error *error) {
    std::string why;
    std::optional<std::vector<CupsQueue>> queues = requestQueues(http, &why);
    if (!queues) {
        host::fail(error, ErrorKind::printer,
                   format(_("the CUPS scheduler at %1$s cannot list its queues: %2$s"), {schedulerName(), why}));
    }
    return queues;
}

std::unique_ptr<QueueOutput::Connection> connect(Error *error) {
    auto connection = std::make_unique<QueueOutput::Connection>();
    connection->http = connectScheduler();
    if (connection->http == nullptr) {
        // errno is saved at once, because the calls that build the message may overwrite it. It is
        // used only when libcups has no error status of its own.
        const int code = errno;
        host::fail(
            error, ErrorKind::printer,
            format(_("cannot reach the CUPS scheduler at %1$s: %2$s"),
                   {schedulerName(),
                    cupsLastError() > IPP_STATUS_OK_CONFLICTING ? lastCupsError() : std::string(std::strerror(code))}));
        return nullptr;
    }
    return connection;
}

}  // namespace

std::string describeQueues(const std::vector<CupsQueue> &queues) {
    if (queues.empty()) return "none";
    std::string text;
    for (const CupsQueue &queue : queues) {
        if (!text.empty()) text += ", ";
        // Gives, for example, "office (idle), labels (stopped, not accepting jobs)".
        text += queue.name + " (" + queue.state + (queue.accepting ? "" : ", not accepting jobs") + ")";
    }
    return text;
}

// The base class is initialised first and builds its name from queue while the string is still
// whole; only afterwards is it moved into queue_.
QueueOutput::QueueOutput(std::string queue, std::string title, std::chrono::milliseconds wait,
                         std::unique_ptr<Connection> connection)
    : PrinterOutput("CUPS queue " + queue, OutputRole::printer),
      queue_(std::move(queue)),
      title_(std::move(title)),
      wait_(wait),
      connection_(std::move(connection)) {}

QueueOutput::~QueueOutput() {
    // The flag is still set when starting the document, writing or closing it failed, so those
    // jobs are cancelled here as well as ones abandoned halfway. A job that was closed properly is
    // left to print.
    if (jobOpen_ && !jobs_.empty()) {
        // A job cut short must not print: drop the half-sent request, cancel it.
        const int id = jobs_.back().id;
        // The old connection is in the middle of a request body and cannot carry another request,
        // so the cancel goes over a new one.
        connection_.reset();
        Error ignored;
        // A destructor has no caller to report to, so a failed reconnect is ignored. The final 0
        // cancels the job without purging it.
        if (std::unique_ptr<Connection> again = connect(&ignored)) cupsCancelJob2(again->http, queue_.c_str(), id, 0);
    }
}

std::unique_ptr<QueueOutput> QueueOutput::open(const std::string &queue, const std::string &title,
                                               std::chrono::milliseconds wait, Error *error) {
    // The name is checked before anything is sent, which makes a malformed name a usage error and
    // keeps it out of the URIs built later.
    if (!validQueueName(queue)) {
        // The qualified name selects the free function that fills *error; the inherited fail()
        // records a failure on an output object, and none exists yet.
        host::fail(error, ErrorKind::usage, format(_("\"%1$s\" cannot be the name of a CUPS queue"), {queue}));
        return nullptr;
    }
    std::unique_ptr<Connection> connection = connect(error);
    if (!connection) return nullptr;
    const std::optional<std::vector<CupsQueue>> queues = queuesOn(connection->http, error);
    if (!queues) return nullptr;
    const CupsQueue *found = nullptr;
    for (const CupsQueue &info : *queues) {
        if (info.name == queue) found = &info;
    }
    if (found == nullptr) {
        host::fail(error, ErrorKind::printer,
                   format(_("the CUPS scheduler at %1$s has no queue \"%2$s\"; its queues: %3$s"),
                          {schedulerName(), queue, describeQueues(*queues)}));
        return nullptr;
    }
    // Refusing here avoids creating a job that would only wait. A queue that stops later is
    // noticed by waitForJob.
    if (found->state == "stopped") {
        host::fail(error, ErrorKind::printer,
                   format(_("the CUPS queue %1$s is stopped; start it with: cupsenable %1$s"), {queue}));
        return nullptr;
    }
    if (!found->accepting) {
        host::fail(error, ErrorKind::printer,
                   format(_("the CUPS queue %1$s is not accepting jobs; let it with: cupsaccept %1$s"), {queue}));
        return nullptr;
    }
    std::unique_ptr<QueueOutput> output(new QueueOutput(queue, title, wait, std::move(connection)));
    // A file: device (file:/path, file:///path): what reaches it can be seen.
    if (std::string_view uri = found->deviceUri; uri.starts_with("file:")) {
        uri.remove_prefix(5);
        if (uri.starts_with("//"))
            uri.remove_prefix(uri.find('/', 2) == std::string_view::npos ? uri.size() : uri.find('/', 2));
        output->deviceFile_ = std::string(uri);
    }
    return output;
}

bool QueueOutput::failWith(std::string what) {
    // Returns false so that callers can record the failure and leave in a single statement.
    fail(std::move(what));
    return false;
}

bool QueueOutput::startJob() {
    // Both are reset for each job, as one output can send several; -1 stands for a size that was
    // not taken.
    deviceSizeBefore_ = -1;
    deviceUnmeasured_ = false;
    if (!deviceFile_.empty()) {
        // Only a regular file's size tells what reached it.
        struct stat info {};
        if (::stat(deviceFile_.c_str(), &info) != 0) {
            // A path that stat cannot look up counts as size 0, so if the file appears during the
            // job, its whole size is growth.
            deviceSizeBefore_ = 0;
        } else if (S_ISREG(info.st_mode)) {
            deviceSizeBefore_ = static_cast<int64_t>(info.st_size);
        } else {
            deviceUnmeasured_ = S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode);
        }
    }
    // The job is created after the size has been taken, so nothing it writes can slip into the
    // starting value.
    const int id = cupsCreateJob(connection_->http, queue_.c_str(), title_.c_str(), 0, nullptr);
    if (id <= 0) return failWith(format(_("creating a job on %1$s failed: %2$s"), {name_, lastCupsError()}));
    // The job is recorded and marked open before the document starts, so that a failure in the
    // next call still leaves the destructor an id to cancel.
    jobs_.push_back(QueueJob{id, 0, "pending", false});
    jobOpen_ = true;
    // The raw format asks CUPS to pass the bytes on unfiltered, and the 1 says that this is the
    // job's last document. HTTP_STATUS_CONTINUE means that the scheduler is ready for the data.
    if (cupsStartDocument(connection_->http, queue_.c_str(), id, title_.c_str(), CUPS_FORMAT_RAW, 1) !=
        HTTP_STATUS_CONTINUE) {
        return failWith(
            format(_("sending job %1$s to %2$s failed: %3$s"), {std::to_string(id), name_, lastCupsError()}));
    }
    return true;
}

int32_t QueueOutput::write(const uint8_t *bytes, int32_t length) {
    if (failed()) return -1;
    // The job is started before the length is looked at, so even a write of zero bytes opens one.
    if (!jobOpen_ && !startJob()) return -1;
    if (length <= 0) return 0;
    if (cupsWriteRequestData(connection_->http, reinterpret_cast<const char *>(bytes), static_cast<size_t>(length)) !=
        HTTP_STATUS_CONTINUE) {
        failWith(format(_("sending job %1$s to %2$s failed: %3$s"),
                        {std::to_string(jobs_.back().id), name_, lastCupsError()}));
        return -1;
    }
    // Only bytes that libcups took are counted; this total is later compared with the growth of
    // the device file.
    jobs_.back().bytes += static_cast<uint64_t>(length);
    accepted(length);
    return length;
}

bool QueueOutput::endJob() {
    // Without an open job there is nothing to close, so a repeated call sends nothing and just
    // tells whether the output has failed.
    if (!jobOpen_) return !failed();
    if (failed()) return false;
    QueueJob &job = jobs_.back();
    if (cupsFinishDocument(connection_->http, queue_.c_str()) > IPP_STATUS_OK_CONFLICTING) {
        return failWith(
            format(_("closing job %1$s on %2$s failed: %3$s"), {std::to_string(job.id), name_, lastCupsError()}));
    }
    // Cleared before the wait: the scheduler now has the whole job, and the destructor must not
    // cancel it even if waiting reports a failure.
    jobOpen_ = false;
    return waitForJob(&job);
}

// Polls the job's state and decides in a fixed order: ended, held, queue stopped, then time up or
// stop requested. True means that the job completed or that the wait ended without a known
// problem; in the second case job->ended stays as it was, and report() calls the job "still" in
// its last state.
bool QueueOutput::waitForJob(QueueJob *job) {
    static const char *const kAttributes[] = {"job-state", "job-state-reasons", "job-printer-state-message"};
    const auto deadline = std::chrono::steady_clock::now() + wait_;
    // The pause doubles from 20 ms through 40, 80, 160 and 320 up to the limit of 500 ms, so short
    // jobs are noticed quickly and long ones cause few requests.
    auto pause = std::chrono::milliseconds(20);
    for (;;) {
        ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri(queue_).c_str());
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job->id);
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      static_cast<int>(std::size(kAttributes)), nullptr, kAttributes);
        ipp_t *response = cupsDoRequest(connection_->http, request, "/");
        if (requestFailed()) {
            ippDelete(response);
            return failWith(format(_("asking %1$s about job %2$s failed: %3$s"),
                                   {name_, std::to_string(job->id), lastCupsError()}));
        }
        ipp_attribute_t *state = ippFindAttribute(response, "job-state", IPP_TAG_ENUM);
        // An answer without a job state counts as pending, so the loop keeps asking until the
        // deadline.
        const int value = state != nullptr ? ippGetInteger(state, 0) : IPP_JSTATE_PENDING;
        job->state = jobStateName(value);
        std::string reasons;
        if (ipp_attribute_t *a = ippFindAttribute(response, "job-state-reasons", IPP_TAG_KEYWORD)) {
            for (int i = 0; i < ippGetCount(a); ++i)
                reasons += std::string(i ? ", " : "") + ippGetString(a, i, nullptr);
        }
        std::string message;
        if (ipp_attribute_t *a = ippFindAttribute(response, "job-printer-state-message", IPP_TAG_TEXT)) {
            if (const char *text = ippGetString(a, 0, nullptr)) message = text;
        }
        // The state, reasons and message have been copied by now; the attributes they came from go
        // with the response.
        ippDelete(response);
        if (value >= IPP_JSTATE_STOPPED) {
            job->ended = true;
            job->deviceUnmeasured = deviceUnmeasured_;
            if (deviceSizeBefore_ >= 0) {
                struct stat info {};
                // A file that is gone, or is no longer a regular one, counts as size 0.
                const int64_t after = ::stat(deviceFile_.c_str(), &info) == 0 && S_ISREG(info.st_mode)
                                          ? static_cast<int64_t>(info.st_size)
                                          : 0;
                // For example, 1000 bytes before and 1400 after give a growth of 400.
                job->deviceGrew = std::max<int64_t>(0, after - deviceSizeBefore_);
            }
            // CUPS says completed, the device file says nothing arrived: the
            // job did not print.
            if (value == IPP_JSTATE_COMPLETED && job->deviceGrew == 0 && job->bytes > 0) {
                // TRANSLATORS: both forms are the same in English; give each
                // form of your language.
                return failWith(format(P_("job %1$s on %2$s ended completed as CUPS reported it, but the queue's "
                                          "device file %3$s received nothing of its %4$s bytes; see that the "
                                          "scheduler may write it",
                                          "job %1$s on %2$s ended completed as CUPS reported it, but the queue's "
                                          "device file %3$s received nothing of its %4$s bytes; see that the "
                                          "scheduler may write it",
                                          job->bytes),
                                       {std::to_string(job->id), name_, deviceFile_, std::to_string(job->bytes)}));
            }
            // Growth that differs from the bytes sent, but is not zero, still counts as success;
            // report() mentions the difference.
            if (value == IPP_JSTATE_COMPLETED) return true;
            return failWith(format(
                endedPattern(value, job->bytes),
                {std::to_string(job->id), name_, detail(reasons, message), std::to_string(job->bytes), job->state}));
        }
        // A job the scheduler holds (the backend could not send it, or the
        // queue holds every job) does not print while the wizard waits.
        if (value == IPP_JSTATE_HELD) {
            // CUPS command-line tools name a job by queue and number, such as "labels-12".
            const std::string id = queue_ + "-" + std::to_string(job->id);
            // TRANSLATORS: %3$s is empty or " (the job's state reasons): the
            // printer's message"; %4$s the job's name for lp and cancel.
            return failWith(format(_("job %1$s on %2$s is held%3$s; release it with: lp -i %4$s -H resume, or "
                                     "cancel %4$s"),
                                   {std::to_string(job->id), name_, detail(reasons, message), id}));
        }
        // A queue that stops meanwhile (the printer went away) keeps the job
        // waiting for ever: say so instead of waiting out the time.
        if (const std::optional<std::string> why = stoppedBecause(connection_->http, queue_)) {
            // TRANSLATORS: %3$s is empty or ": the queue's message"; %4$s the
            // job's name for cancel, %5$s the queue.
            const char *pattern =
                value == IPP_JSTATE_PROCESSING
                    ? _("%1$s stopped while job %2$s was processing%3$s; the job waits there (cancel %4$s, or "
                        "cupsenable %5$s to print it)")
                : value == IPP_JSTATE_PENDING
                    ? _("%1$s stopped while job %2$s was pending%3$s; the job waits there (cancel %4$s, or "
                        "cupsenable %5$s to print it)")
                    // TRANSLATORS: %6$s is the job's state, as IPP names it.
                    : _("%1$s stopped while job %2$s was %6$s%3$s; the job waits there (cancel %4$s, or "
                        "cupsenable %5$s to print it)");
            // All three patterns get the same arguments; only the one for other job states uses
            // the sixth.
            return failWith(format(pattern, {name_, std::to_string(job->id), why->empty() ? "" : ": " + *why,
                                             queue_ + "-" + std::to_string(job->id), queue_, job->state}));
        }
        // report() says it is still going; a stop request ends the wait
        // (the job was sent whole: the printer finishes it on its own).
        if (std::chrono::steady_clock::now() >= deadline || stopRequested() != StopLevel::none) return true;
        // The sleep comes after all the checks, so a stop request made during it is seen once the
        // next answer is in, at most 500 ms plus the request's time later.
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(500));
    }
}

std::string QueueOutput::report() const {
    std::string text = name_ + ":";
    if (jobs_.empty()) return text + " no job sent\n";
    for (const QueueJob &job : jobs_) {
        // Comparing addresses finds the first job, which follows the colon directly; later ones
        // are set off by a semicolon, as in " job 12 completed (400 bytes); job 13 still
        // processing (90 bytes)".
        text += (&job == &jobs_.front() ? " job " : "; job ") + std::to_string(job.id) + " " +
                (job.ended ? job.state : "still " + job.state) + " (" + std::to_string(job.bytes) + " bytes)";
        // What CUPS reported is not always what reached the device.
        if (job.deviceUnmeasured) {
            text += ", as CUPS reported it; the queue's device file " + deviceFile_ +
                    " is a FIFO or device, whose size does not tell what reached it";
        } else if (job.deviceGrew == 0 && job.bytes > 0) {
            text += ", as CUPS reported it; the queue's device file " + deviceFile_ + " received nothing";
        } else if (job.deviceGrew > 0 && static_cast<uint64_t>(job.deviceGrew) != job.bytes) {
            // With 400 bytes sent and a growth of 250, both numbers appear; when they are equal,
            // nothing is added.
            text += ", as CUPS reported it; the queue's device file " + deviceFile_ + " grew by " +
                    std::to_string(job.deviceGrew) + " bytes";
        }
    }
    return text + "\n";
}

}  // namespace vorl::host
