#include "hostlib/run/run_engine.h"

#include "hostlib/run/job_history.h"
#include "hostlib/session/printer_profile.h"

namespace vorl::host {

namespace {

int32_t cancelButtonOf(const Parameter &page) {
    for (int32_t i = 0; i < page.buttonCount; ++i) {
        if (page.buttons[i].status != nullptr && *page.buttons[i].status == STATUS_CANCEL) return i;
    }
    return -1;
}

// The presenter's show() as a chooser, for a rehearsal.
class ShownChoices : public Chooser {
public:
    explicit ShownChoices(Presenter &presenter) : presenter_(presenter) {}
    std::optional<Choice> choose(const PageAt &at, Error *error) override { return presenter_.show(at, error); }

private:
    Presenter &presenter_;
};

// The job's progress, told to the presenter.
class PresentedProgress : public ProgressView {
public:
    explicit PresentedProgress(Presenter &presenter) : presenter_(presenter) {}
    void update(const ProgressSnapshot &now) override { presenter_.progress(now); }
    void finished(const ProgressSnapshot &job, bool drawn) override { presenter_.jobSent(job, drawn); }
    void interrupted() override { presenter_.progressInterrupted(); }

private:
    Presenter &presenter_;
};

// The driver's chooser and observer for a run on the engine: each page shown
// to the presenter, the cleaning asked about, each job measured before it
// is sent.
class Presented : public Chooser, public Observer {
public:
    Presented(RunEngine &engine, Presenter &presenter, const std::vector<uint64_t> &expected, Progress &progress)
        : engine_(engine), presenter_(presenter), expected_(expected), progress_(progress) {}

    std::optional<Choice> choose(const PageAt &at, Error *error) override {
        std::optional<Choice> choice = presenter_.show(at, error);
        if (!choice) return std::nullopt;
        if (const std::optional<std::string> question = engine_.cleaningQuestion(at, *choice)) {
            const std::optional<bool> yes = presenter_.confirm(*question, error);
            if (!yes) return std::nullopt;
            if (!*yes) {
                *choice = currentChoice(*at.page);
                choice->button = cancelButtonOf(*at.page);
            }
        }
        if (expected_.empty()) measured_ = measureClick(engine_.session(), *at.page, *choice);
        return choice;
    }

    void page(const PageAt &at) override {
        measured_ = 0;
        presenter_.page(at);
    }
    void chose(const PageAt &at, const Choice &choice) override {
        presenter_.chose(at, choice);
        const uint64_t total = jobs_ < expected_.size() ? expected_[jobs_] : measured_;
        ++jobs_;
        presenter_.jobStarting(total);
        progress_.start(total);
    }
    void handOver(const CommandHandler &command) override { presenter_.handOver(command); }
    void notice(const std::string &line) override { presenter_.notice(line); }
    void announce(const std::string &line) override { presenter_.announce(line); }

private:
    RunEngine &engine_;
    Presenter &presenter_;
    const std::vector<uint64_t> &expected_;
    Progress &progress_;
    uint64_t measured_ = 0;
    size_t jobs_ = 0;
};

}  // namespace

RunEngine::RunEngine(Session &session, OutputTarget target, RunnerSettings settings)
    : session_(session), runner_(session, std::move(target), std::move(settings)) {}

bool RunEngine::outputIsStandardOutput() const { return target().kind->writesStandardOutput(target()); }

bool RunEngine::outputIsStandIn() const {
    return role() == OutputRole::virtualPrinter || role() == OutputRole::nowhere;
}

bool RunEngine::rehearse(CommandHandler &start, Presenter &presenter, Outcome *outcome, Error *error) {
    ShownChoices choices(presenter);
    const bool ended = runner_.rehearse(start, choices, outcome, error);
    if (ended) expected_ = outcome->jobBytes;
    return ended;
}

bool RunEngine::runWizard(CommandHandler &start, Presenter &presenter, Outcome *outcome, Error *error) {
    PresentedProgress view(presenter);
    Progress progress(&view);
    Presented presented(*this, presenter, expected_, progress);
    return runner_.runWizard(start, presented, presented, &progress, outcome, error);
}

std::optional<std::string> RunEngine::cleaningQuestion(const PageAt &at, const Choice &choice) {
    const bool cleans = at.command->id == kHeadCleaningId && at.step == 1 && choice.button == kCleaningStartButton;
    if (!cleans || outputIsStandIn() || cancelButtonOf(*at.page) < 0) return std::nullopt;
    // The care rule's one call site: whether to ask is decided from the
    // printer's history; a presenter where nobody can answer (a script)
    // turns the question into a warning.
    const CareDecision decision = runner_.care().beforeCleaning(true);
    if (decision.step != CareStep::ask) return std::nullopt;
    return decision.message;
}

bool runWizardJob(RunEngine &engine, CommandHandler &start, Presenter &presenter, Presenter *rehearsal, RunEnd *end) {
    *end = RunEnd{};
    end->start = &start;
    const auto over = [&] {
        end->report = engine.report();
        presenter.ended(*end);
        return end->done && end->closed;
    };
    if (!engine.check(&end->error)) return over();
    if (rehearsal != nullptr) {
        Outcome rehearsed;
        if (!engine.rehearse(start, *rehearsal, &rehearsed, &end->error)) return over();
    }
    if (!engine.target().note.empty()) presenter.notice(engine.target().note);
    if (!engine.open(&end->error)) return over();
    presenter.announce(engine.announcement());
    Outcome outcome;
    end->ended = engine.runWizard(start, presenter, &outcome, &end->error);
    end->done = end->ended && endedAsMeant(outcome, *engine.output(), &end->error);
    end->closed = engine.finish(&end->closing);
    return over();
}

}  // namespace vorl::host
