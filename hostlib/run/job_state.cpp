/*
 * Routes the plug-in's bytes from a static callback to whichever JobState is current, and keeps
 * count of them. Small writes go straight into the output's buffer uncounted; catchUp() later
 * works out how many there were by comparing held() with heldCounted_. The slower path through
 * write() also handles stop requests, withheld clicks and progress. A host attaches an output,
 * then brackets each perform call with beginJob() and endJob(). States nest, so they must be
 * destroyed in the reverse order of their construction.
 */
#include "hostlib/run/job_state.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "hostlib/session/host_services.h"
#include "hostlib/text/i18n.h"
#include "hostlib/core/stop_request.h"

namespace vorl::host {

namespace {

JobState *current = nullptr;

// Decimal megabytes with one digit: 2100000 bytes give "2.1".
std::string megabytes(uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1e6);
    return text;
}

void sayThroughState(void *state, std::string_view line) { static_cast<JobState *>(state)->notice(line); }

}  // namespace

// previous_ and previousNotices_ take the old values before the body replaces current, so the
// destructor can put both back.
JobState::JobState(NoticeSink notices, StopHint hint)
    : notices_(std::move(notices)), hint_(hint), previous_(current),
      previousNotices_(setOutputNotices({sayThroughState, this})) {
    current = this;
}

JobState::~JobState() {
    setOutputNotices(previousNotices_);
    current = previous_;
}

// Job numbering starts again at 0, matching the first entry of expected_. Bytes already held by
// the output are taken as counted, so they are not charged to the new run.
void JobState::attach(PrinterOutput *output, Progress *progress) {
    output_ = output;
    progress_ = progress;
    job_ = 0;
    written_ = 0;
    deliveredBefore_ = output != nullptr ? output->delivered() : 0;
    skippedBefore_ = skippedResourceBytes();
    direct_ = withholding_ ? nullptr : output;
    heldCounted_ = output != nullptr ? output->held() : 0;
}

VorlWriteCallback JobState::callback() { return writeCallback; }

JobState *JobState::active() { return current; }

void JobState::expectJobSizes(std::vector<uint64_t> sizes) { expected_ = std::move(sizes); }

void JobState::beginJob() {
    written_ = 0;
    deliveredBefore_ = output_ != nullptr ? output_->delivered() : 0;
    skippedBefore_ = skippedResourceBytes();
    heldCounted_ = output_ != nullptr ? output_->held() : 0;
}

bool JobState::endJob() {
    // Must come before the flush, which empties the buffer that held() measures.
    catchUp();
    bool flushed = true;
    if (output_ != nullptr && stopRequested() != StopLevel::now) flushed = output_->flush();
    if (output_ != nullptr) heldCounted_ = output_->held();
    if (progress_ != nullptr) progress_->finish();
    // What the call sent is one printer job: an output that delivers jobs one
    // by one (a CUPS queue) closes it now.
    if (output_ != nullptr) output_->performed();
    // Moves on to the next entry of expected_. Withholding lasts for one job only, so it is
    // cleared here.
    ++job_;
    setWithholding(false);
    return flushed;
}

uint64_t JobState::writtenThisJob() const {
    const size_t held = output_ != nullptr ? output_->held() : 0;
    // Adds held bytes that catchUp() has not seen, without changing any count: written_ 4096, held
    // 1536 and heldCounted_ 1024 give 4608, plus the skipped sheet bytes.
    return written_ + (held > heldCounted_ ? held - heldCounted_ : 0) + (skippedResourceBytes() - skippedBefore_);
}

void JobState::catchUp() {
    if (output_ == nullptr) return;
    const size_t held = output_->held();
    if (held > heldCounted_) {
        const uint64_t added = held - heldCounted_;
        written_ += added;
        if (progress_ != nullptr) progress_->add(added);
    }
    // Set also when held() has shrunk, so that later growth is measured from the new level.
    heldCounted_ = held;
}

uint64_t JobState::deliveredThisJob() const { return output_ != nullptr ? output_->delivered() - deliveredBefore_ : 0; }

void JobState::notice(std::string_view line) {
    if (progress_ != nullptr) progress_->breakLine();
    if (notices_) {
        notices_(line);
    } else {
        outputNoticeOnStderr(line);
    }
}

void JobState::announceStop() {
    StopLevel level = StopLevel::none;
    if (!takeStopNotice(&level) || level != StopLevel::afterJob) return;
    const std::string taken = megabytes(written_);
    // The rehearsal's count, else the total the host gave the progress (an
    // answer at the prompt is measured before it is sent).
    uint64_t total = job_ < expected_.size() ? expected_[job_] : 0;
    if (total == 0 && progress_ != nullptr) total = progress_->snapshot(Progress::Clock::now()).total;
    const bool known = total != 0;
    if (hint_ == StopHint::ctrlC) {
        notice(known
                   ? format(_("finishing the job being sent (%1$s of %2$s MB); press Ctrl-C again to stop at once"),
                            {taken, megabytes(total)})
                   : format(_("finishing the job being sent (%1$s MB); press Ctrl-C again to stop at once"), {taken}));
    } else {
        notice(known ? format(_("stop requested: finishing the job being sent (%1$s of %2$s MB)"),
                              {taken, megabytes(total)})
                     : format(_("stop requested: finishing the job being sent (%1$s MB)"), {taken}));
    }
}

// Out of line, so that the callback's common case needs no stack frame.
__attribute__((noinline)) int32_t JobState::write(const uint8_t *bytes, int32_t length) {
    if (bytes == nullptr || length <= 0) return -1;
    // Counts the buffered bytes first, since the write below may pass the buffer on and lower
    // held().
    catchUp();
    if (stopRequested() != StopLevel::none) {
        announceStop();
        // A second request: not one byte more.
        if (stopRequested() == StopLevel::now) return -1;
    }
    if (withholding_) {
        // A short write to the substitute output counts as a failure. Withheld bytes go into
        // written_ but not to the progress.
        if (withheld_ != nullptr && withheld_->write(bytes, length) != length) return -1;
        written_ += static_cast<uint64_t>(length);
        return length;
    }
    if (output_ == nullptr) return -1;
    const int32_t taken = output_->write(bytes, length);
    // The bytes just taken are added to written_ below; without this new mark catchUp() would
    // count them again.
    heldCounted_ = output_->held();
    if (taken > 0) {
        written_ += static_cast<uint64_t>(taken);
        if (progress_ != nullptr) progress_->add(static_cast<uint64_t>(taken));
    }
    // A request heard while the output waited for the printer is said now,
    // not a buffer later.
    if (taken > 0 && stopRequested() == StopLevel::afterJob) announceStop();
    return taken;
}

int32_t JobState::writeCallback(const uint8_t *bytes, int32_t length) {
    JobState *const state = current;
    if (state == nullptr) return -1;
    // The common case: into the output's buffer, counted when it is passed on.
    if (state->direct_ != nullptr && bytes != nullptr && state->direct_->hold(bytes, length)) return length;
    // Reached when there is no direct output, when the bytes are null or when hold() declines
    // them.
    return state->write(bytes, length);
}

}  // namespace vorl::host
