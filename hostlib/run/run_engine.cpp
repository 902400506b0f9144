/*
 * Runs a wizard from its first check to its final report, with a Presenter answering the pages.
 * runWizardJob sets the order: check, an optional rehearsal, open, announce, run, finish. A
 * rehearsal leaves two things in the engine for the real run: the kinds of spending it met, which
 * open checks, and the size of each job, which Presented uses for the status check and the
 * progress total. Without a rehearsal, Presented measures the clicks as they are chosen.
 */
#include "hostlib/run/run_engine.h"

#include <algorithm>

#include "hostlib/run/job_history.h"
#include "hostlib/text/i18n.h"
#include "hostlib/session/printer_profile.h"

namespace vorl::host {

namespace {

// Gives the index of the first button whose status is STATUS_CANCEL, or -1 when the page has none.
// Callers must rule out -1 before they put the result into a choice.
int32_t cancelButtonOf(const Parameter &page) {
    for (int32_t i = 0; i < page.buttonCount; ++i) {
        if (page.buttons[i].status != nullptr && *page.buttons[i].status == STATUS_CANCEL) return i;
    }
    return -1;
}

// The presenter's show() as a chooser, for a rehearsal; notes what the
// walk would print or clean.
class ShownChoices : public Chooser {
public:
    ShownChoices(Session &session, Presenter &presenter, std::vector<Spend> *spends)
        : session_(session), presenter_(presenter), spends_(spends) {}
    std::optional<Choice> choose(const PageAt &at, Error *error) override {
        std::optional<Choice> choice = presenter_.show(at, error);
        // The trial size of 1 asks whether this click could spend anything at all, so that
        // measureClick runs only for those that could. The measured size then decides, and each
        // kind of spending is noted once.
        if (choice && clickSpend(at, *choice, 1) != Spend::nothing) {
            const Spend spend = clickSpend(at, *choice, measureClick(session_, *at.page, *choice));
            if (spend != Spend::nothing && std::find(spends_->begin(), spends_->end(), spend) == spends_->end())
                spends_->push_back(spend);
        }
        return choice;
    }

private:
    Session &session_;
    Presenter &presenter_;
    std::vector<Spend> *spends_;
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

    // Settles one page's answer in a fixed order: the person's choice, the cleaning question, then
    // the status check. A no to either question swaps the choice for the page's current values
    // with Cancel clicked, and the later steps work on that new choice. nullopt ends the run at
    // this page.
    std::optional<Choice> choose(const PageAt &at, Error *error) override {
        std::optional<Choice> choice = presenter_.show(at, error);
        if (!choice) return std::nullopt;
        if (const std::optional<std::string> question = engine_.cleaningQuestion(at, *choice)) {
            const std::optional<bool> yes = presenter_.confirm(*question, error);
            if (!yes) return std::nullopt;
            if (!*yes) {
                *choice = currentChoice(*at.page);
                // The index is valid here: cleaningQuestion asks nothing on a page without a
                // Cancel button.
                choice->button = cancelButtonOf(*at.page);
            }
        }
        measured_ = 0;
        bool measured = false;
        if (clickSpend(at, *choice, 1) != Spend::nothing) {
            const uint64_t bytes =
                jobs_ < expected_.size() ? expected_[jobs_] : measureClick(engine_.session(), *at.page, *choice);
            // True only when measureClick has just run for this choice, which spares a second
            // measurement below.
            measured = jobs_ >= expected_.size();
            measured_ = bytes;
            const std::optional<bool> send = engine_.checkStatus(at, *choice, bytes, presenter_, error);
            if (!send) return std::nullopt;
            if (!*send) {
                const int32_t cancel = cancelButtonOf(*at.page);
                // With no Cancel button to click, a no can only be carried out by ending the run.
                if (cancel < 0) {
                    fail(error, ErrorKind::cancelled, _("Not sent."));
                    return std::nullopt;
                }
                *choice = currentChoice(*at.page);
                choice->button = cancel;
                // The size found above belonged to the refused click, so without a rehearsal the
                // Cancel click is measured afresh.
                measured = false;
            }
        }
        if (expected_.empty() && !measured) measured_ = measureClick(engine_.session(), *at.page, *choice);
        return choice;
    }

    void page(const PageAt &at) override {
        // Cleared for each page, so that a page answered without choose does not take over the
        // size of the one before.
        measured_ = 0;
        presenter_.page(at);
    }
    void chose(const PageAt &at, const Choice &choice) override {
        presenter_.chose(at, choice);
        const uint64_t total = jobs_ < expected_.size() ? expected_[jobs_] : measured_;
        // jobs_ moves on by one per click, whether or not the click sends bytes, because expected_
        // is read by the click's position in the run.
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
    spends_.clear();
    ShownChoices choices(session_, presenter, &spends_);
    const bool ended = runner_.rehearse(start, choices, outcome, error);
    // Sizes are kept only from a rehearsal that ended; a failed one leaves expected_ as it was.
    if (ended) expected_ = outcome->jobBytes;
    return ended;
}

bool RunEngine::runWizard(CommandHandler &start, Presenter &presenter, Outcome *outcome, Error *error) {
    PresentedProgress view(presenter);
    Progress progress(&view);
    // presented is both chooser and observer because the size found in choose is used in chose. It
    // is new for each run, so its job count starts at 0 again.
    Presented presented(*this, presenter, expected_, progress);
    return runner_.runWizard(start, presented, presented, &progress, outcome, error);
}

bool RunEngine::open(Error *error) {
    // A run where nobody answers is refused before anything is sent.
    if (runner_.settings().status.rule != StatusRule::ask) {
        // spends_ is filled by rehearse alone; with no rehearsal this loop has nothing to check,
        // and the status is checked click by click in Presented.
        for (const Spend spend : spends_) {
            if (!runner_.checkStatus(spend, nullptr, error)) return false;
        }
    }
    return runner_.open(error);
}

std::optional<bool> RunEngine::checkStatus(const PageAt &at, const Choice &choice, uint64_t bytes, Presenter &presenter,
                                           Error *error) {
    const StatusQuestion ask = [&presenter](const std::string &question, Error *why) {
        return presenter.confirmSend(question, why);
    };
    return runner_.checkStatus(clickSpend(at, choice, bytes), ask, error);
}

std::optional<std::string> RunEngine::cleaningQuestion(const PageAt &at, const Choice &choice) {
    const bool cleans = at.command->id == kHeadCleaningId && at.step == 1 && choice.button == kCleaningStartButton;
    // Asks only about the start button on the first page of the head cleaning command. A page
    // without Cancel is not asked about, since a no is carried out by clicking it.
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
    // Each way out goes through here, so the presenter hears of the end once, with the report
    // filled in. After an early failure closed is still true from its default, and done being
    // false makes the result false.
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
    // A run can end by the plug-in's own doing and still not be done, when endedAsMeant rejects
    // the outcome. It is given the output, so it comes before finish.
    end->done = end->ended && endedAsMeant(outcome, *engine.output(), &end->error);
    // Runs after a failed wizard too, since the output was opened; its error goes to closing and
    // leaves the run's own error in place.
    end->closed = engine.finish(&end->closing);
    return over();
}

}  // namespace vorl::host
