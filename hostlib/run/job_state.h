// The state of the run under way, reached through the plug-in's write
// callback (which carries no user data): where the bytes go, the progress of
// the job being sent, the sizes a rehearsal measured, whether the current
// click's bytes are withheld from the printer, and where the run's notices
// go. One is active at a time; one made while another is active (a click
// measured against the discarding output while a run waits at a page) puts
// the other back when it ends.
//
// The plug-in writes a sheet 512 bytes a call, so the callback's common case
// is a bounds check and a copy into the output's buffer (PrinterOutput::
// hold); the counts, the progress and the stop requests are looked at when
// the buffer is full and passed on, and at the end of each job.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "hostlib/outputs/output_notice.h"
#include "hostlib/outputs/printer_output.h"
#include "hostlib/run/progress.h"
#include "vorl.h"

namespace vorl::host {

// One line a person must read (no newline): an output that waits for a
// reader or a printer, a stop request being carried out.
using NoticeSink = std::function<void(std::string_view line)>;

// How a host's person asks for a stop: the first request's notice tells a
// person at a terminal how to ask for the second one.
enum class StopHint { ctrlC, none };

class JobState {
public:
    // notices: where the run's notices go; empty: "vorl: LINE" on stderr.
    explicit JobState(NoticeSink notices = {}, StopHint hint = StopHint::ctrlC);
    ~JobState();
    JobState(const JobState &) = delete;
    JobState &operator=(const JobState &) = delete;

    // The output the plug-in's bytes go to (null: none yet) and the progress
    // of each job (null: none).
    void attach(PrinterOutput *output, Progress *progress = nullptr);
    PrinterOutput *output() const { return output_; }

    // The one write callback to hand to vorlPerformCommand.
    static VorlWriteCallback callback();
    // The state the callback writes through now; null when none.
    static JobState *active();

    // The size each job (perform call) will have, in order, when a
    // rehearsal measured them; the stop notice then says "1.2 of 2.1 MB".
    void expectJobSizes(std::vector<uint64_t> sizes);

    // While set, the plug-in's bytes are counted and dropped instead of
    // reaching the output (a click whose bytes are withheld); handed to
    // withheld instead when one is given (for tests that look at them).
    void setWithholding(bool withholding) {
        withholding_ = withholding;
        direct_ = withholding ? nullptr : output_;
    }
    void withheldTo(PrinterOutput *withheld) { withheld_ = withheld; }

    // Around each perform call. endJob() flushes the output (unless a stop
    // at once was asked for), ends the job's progress line and tells the
    // output the job is over; false when the flush failed.
    void beginJob();
    bool endJob();
    // Bytes the plug-in wrote in the current perform call (withheld ones
    // too), and those it would have sent of the sheets whose reads were
    // skipped (host_services.h): in a rehearsal, the size the job will have.
    uint64_t writtenThisJob() const;
    // Bytes of the current perform call that reached the printer.
    uint64_t deliveredThisJob() const;

    // Says line to the person, ending the progress line first.
    void notice(std::string_view line);

private:
    int32_t write(const uint8_t *bytes, int32_t length);
    // Counts the bytes the common case put into the output's buffer since
    // the last count, and hands them to the progress.
    void catchUp();
    void announceStop();
    static int32_t writeCallback(const uint8_t *bytes, int32_t length);

    NoticeSink notices_;
    StopHint hint_;
    JobState *previous_;
    PrinterOutput *output_ = nullptr;
    Progress *progress_ = nullptr;
    std::vector<uint64_t> expected_;
    size_t job_ = 0;                   // perform calls ended so far
    uint64_t written_ = 0;             // bytes of the current call
    uint64_t deliveredBefore_ = 0;     // output_->delivered() when the call began
    uint64_t skippedBefore_ = 0;       // skippedResourceBytes() when the call began
    PrinterOutput *direct_ = nullptr;  // output_, while the bytes may go straight into its buffer
    size_t heldCounted_ = 0;           // output_->held() when written_ was last brought up to date
    bool withholding_ = false;
    PrinterOutput *withheld_ = nullptr;
    OutputNotices previousNotices_;
};

}  // namespace vorl::host
