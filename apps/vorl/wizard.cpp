#include "wizard.h"

#include <istream>
#include <memory>
#include <optional>
#include <ostream>

#include "answers.h"
#include "exit_codes.h"

namespace vorl {

namespace {

// Far beyond any real walk (the longest main path is seven pages); only a
// script that loops through the hand-overs with --defaults gets here.
constexpr int kMaxPages = 500;

struct PageAt {
    CommandHandler *command;
    Parameter *page;
    int step;  // page number within the current command, from 1
};

struct Outcome {
    int exitCode = kExitFinished;
    int32_t status = STATUS_NONE;  // the final status when the plug-in ended the run
    std::string error;             // set when the host stopped the run
};

class Chooser {
public:
    virtual ~Chooser() = default;
    // The choice for the page; nullopt with *outcome set to stop the run.
    virtual std::optional<Choice> choose(const PageAt &at, Outcome *outcome) = 0;
};

class Observer {
public:
    virtual ~Observer() = default;
    virtual void page(const PageAt &) {}
    virtual void beforeChoice(Parameter &) {}
    virtual void chose(const PageAt &, const Choice &) {}
    virtual void handOver(const CommandHandler &) {}
};

std::string where(const PageAt &at) {
    return "page " + std::to_string(at.step) + " of \"" + std::string(at.command->name) + "\"";
}

class ScriptChooser : public Chooser {
public:
    ScriptChooser(const std::vector<std::string> &answers, bool defaults) : answers_(answers), defaults_(defaults) {}

    std::optional<Choice> choose(const PageAt &at, Outcome *outcome) override {
        Choice choice = currentChoice(*at.page);
        if (next_ >= answers_.size()) {
            if (defaults_) return choice;
            outcome->exitCode = kExitUsage;
            outcome->error = "no answer for " + where(at) + "; its buttons are " + buttonChoices(*at.page) +
                             " (or give --defaults to keep each page's current choice)";
            return std::nullopt;
        }
        std::string error;
        if (!resolveAnswer(*at.page, answers_[next_], &choice, &error)) {
            outcome->exitCode = kExitUsage;
            outcome->error = "answer " + std::to_string(next_ + 1) + " (\"" + answers_[next_] + "\") for " + where(at) +
                             ": " + error;
            return std::nullopt;
        }
        ++next_;
        return choice;
    }

    size_t unused() const { return answers_.size() - next_; }

private:
    const std::vector<std::string> &answers_;
    bool defaults_;
    size_t next_ = 0;
};

// The label at index, or "" when the page holds an index it does not have.
template <typename Record>
std::string labelAt(const Record *records, int32_t count, int32_t index) {
    return index >= 0 && index < count && records[index].label != nullptr ? records[index].label : "";
}

class PromptChooser : public Chooser {
public:
    PromptChooser(std::istream &input, std::ostream &log) : input_(input), log_(log) {}

    std::optional<Choice> choose(const PageAt &at, Outcome *outcome) override {
        const Parameter &page = *at.page;
        Choice choice = currentChoice(page);
        if (page.radioButtonCount > 0) {
            const std::string keep = labelAt(page.radioButtons, page.radioButtonCount, choice.radio);
            if (!ask(
                    "Radio button (1-" + std::to_string(page.radioButtonCount) + " or label, Enter keeps \"" + keep +
                        "\"): ",
                    [&](std::string_view text, std::string *error) {
                        const auto radio = matchRadio(page, text, error);
                        if (radio) choice.radio = *radio;
                        return radio.has_value();
                    },
                    outcome)) {
                return std::nullopt;
            }
        }
        for (int32_t i = 0; i < page.pickerCount; ++i) {
            const Picker &picker = page.pickers[i];
            if (!ask(
                    "Picker " + std::string(picker.label) + " (1-" + std::to_string(picker.choiceCount) +
                        ", Enter keeps " + std::to_string(choice.pickers[static_cast<size_t>(i)]) + "): ",
                    [&](std::string_view text, std::string *error) {
                        const auto value = matchPickerValue(picker, text, error);
                        if (value) choice.pickers[static_cast<size_t>(i)] = *value;
                        return value.has_value();
                    },
                    outcome)) {
                return std::nullopt;
            }
        }
        const std::string keep = labelAt(page.buttons, page.buttonCount, choice.button);
        if (!ask(
                "Button (1-" + std::to_string(page.buttonCount) + " or label, Enter = \"" + keep + "\"): ",
                [&](std::string_view text, std::string *error) {
                    const auto button = matchButton(page, text, error);
                    if (button) choice.button = *button;
                    return button.has_value();
                },
                outcome)) {
            return std::nullopt;
        }
        return choice;
    }

private:
    // Asks until accept() takes the answer; an empty line keeps the current
    // value; the end of input cancels the run.
    template <typename Accept>
    bool ask(const std::string &prompt, Accept accept, Outcome *outcome) {
        for (;;) {
            log_ << prompt << std::flush;
            std::string line;
            if (!std::getline(input_, line)) {
                log_ << "\n";
                outcome->exitCode = kExitCancelled;
                outcome->error = "input ended; nothing more was sent";
                return false;
            }
            if (trim(line).empty()) return true;
            std::string error;
            if (accept(line, &error)) return true;
            log_ << "  " << error << "\n";
        }
    }

    std::istream &input_;
    std::ostream &log_;
};

class PrintingObserver : public Observer {
public:
    PrintingObserver(std::ostream &log, const TerminalInfo &terminal, bool echo)
        : log_(log), terminal_(terminal), echo_(echo) {}
    void page(const PageAt &at) override { log_ << renderPage(*at.command, *at.page, at.step, terminal_); }
    void chose(const PageAt &at, const Choice &choice) override {
        if (echo_) log_ << "-> " << describeChoice(*at.page, choice) << "\n";
        log_ << std::flush;
    }
    void handOver(const CommandHandler &command) override { log_ << "-> going on with \"" << command.name << "\"\n"; }

private:
    std::ostream &log_;
    const TerminalInfo &terminal_;
    bool echo_;
};

// Counts what each click sent, on top of another observer.
class RecordingObserver : public Observer {
public:
    RecordingObserver(Observer &inner, const PrinterOutput &output, RunRecord &record)
        : inner_(inner), output_(output), record_(record) {}
    void page(const PageAt &at) override {
        close("continue");
        inner_.page(at);
    }
    void beforeChoice(Parameter &page) override { inner_.beforeChoice(page); }
    void chose(const PageAt &at, const Choice &choice) override {
        inner_.chose(at, choice);
        isOpen_ = true;
        open_ = JobRecord{std::string(Session::slug(at.command->id)),
                          at.step,
                          choice.button + 1,
                          labelAt(at.page->buttons, at.page->buttonCount, choice.button),
                          output_.delivered(),
                          output_.writes(),
                          {}};
    }
    void handOver(const CommandHandler &command) override {
        close(std::string(Session::slug(command.id)));
        inner_.handOver(command);
    }
    // After the walk: the last click ended the run with this status.
    void close(const std::string &status) {
        if (!isOpen_) return;
        isOpen_ = false;
        open_.bytes = output_.delivered() - open_.bytes;
        open_.writes = output_.writes() - open_.writes;
        open_.status = status;
        if (open_.bytes > 0) record_.jobs.push_back(open_);
    }

private:
    Observer &inner_;
    const PrinterOutput &output_;
    RunRecord &record_;
    JobRecord open_;  // the click being sent, while isOpen_
    bool isOpen_ = false;
};

// Remembers what each page held before a rehearsal wrote into it, so the
// real run starts from the same records.
class SnapshotObserver : public Observer {
public:
    void beforeChoice(Parameter &page) override {
        for (const Saved &saved : saved_) {
            if (saved.page == &page) return;
        }
        saved_.push_back({&page, currentChoice(page)});
    }
    ~SnapshotObserver() override {
        // Newest first: pages that share a picker record get the oldest value.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) applyChoice(*it->page, it->choice);
    }

private:
    struct Saved {
        Parameter *page;
        Choice choice;
    };
    std::vector<Saved> saved_;
};

Outcome walk(Session &session, CommandHandler &start, Chooser &chooser, Observer &observer, VorlWriteCallback write) {
    PageAt at{&start, start.parameter, 1};
    Outcome outcome;
    for (int pages = 1;; ++pages) {
        if (pages > kMaxPages) {
            outcome.exitCode = kExitUsage;
            outcome.error = "stopped after " + std::to_string(kMaxPages) + " pages: the choices go round in a loop";
            return outcome;
        }
        observer.page(at);
        const std::optional<Choice> choice = chooser.choose(at, &outcome);
        if (!choice) return outcome;
        observer.beforeChoice(*at.page);
        applyChoice(*at.page, *choice);
        observer.chose(at, *choice);
        int32_t status = STATUS_NONE;
        Parameter *next = session.plugin().performCommand(write, at.page, &status);
        finishProgress();
        if (next != nullptr) {
            at = {at.command, next, at.step + 1};
            continue;
        }
        const int32_t handOverTo = status == STATUS_NOZZLE_CHECK ? 1 : status == STATUS_HEAD_CLEANING ? 2 : 0;
        CommandHandler *other = handOverTo != 0 ? session.byId(handOverTo) : nullptr;
        if (other != nullptr) {
            observer.handOver(*other);
            at = {other, other->parameter, 1};
            continue;
        }
        outcome.status = status;
        return outcome;
    }
}

int finalReport(const Outcome &outcome, PrinterOutput &output, std::ostream &log, std::ostream &errors) {
    if (!outcome.error.empty()) {
        errors << "vorl: " << outcome.error << "\n";
        return outcome.exitCode;
    }
    switch (outcome.status) {
        case STATUS_FINISH:
            log << "Finished.\n";
            return kExitFinished;
        case STATUS_CANCEL:
            log << "Cancelled.\n";
            return kExitCancelled;
        case STATUS_STREAM_ERROR: {
            const std::string failure = output.failure();
            errors << "vorl: "
                   << (failure.empty() ? "the printer did not take the job; " + std::to_string(output.delivered()) +
                                             " bytes reached " + output.name()
                                       : failure)
                   << "; the command was stopped\n";
            return kExitPrinter;
        }
        default:
            errors << "vorl: the plug-in ended the command with status " << outcome.status << " and no page\n";
            return kExitPlugin;
    }
}

}  // namespace

std::string statusName(int32_t status) {
    switch (status) {
        case STATUS_CONTINUE:
            return "continue";
        case STATUS_FINISH:
            return "finished";
        case STATUS_CANCEL:
            return "cancelled";
        case STATUS_STREAM_ERROR:
            return "stream-error";
        case STATUS_NOZZLE_CHECK:
            return "nozzle-check";
        case STATUS_HEAD_CLEANING:
            return "head-cleaning";
        default:
            return "status " + std::to_string(status);
    }
}

bool rehearseScript(Session &session, CommandHandler &start, const RunSettings &settings, std::ostream &errors,
                    int *exitCode) {
    const std::unique_ptr<PrinterOutput> nowhere = openNullOutput();
    ScriptChooser rehearsal(settings.answers, settings.defaults);
    Outcome rehearsed;
    {
        SnapshotObserver snapshot;
        rehearsed = walk(session, start, rehearsal, snapshot, installOutput(nowhere.get(), false));
    }
    installOutput(nullptr, false);
    if (!rehearsed.error.empty()) {
        std::ostream discard(nullptr);
        *exitCode = finalReport(rehearsed, *nowhere, discard, errors);
        return false;
    }
    if (rehearsal.unused() > 0) {
        errors << "vorl: " << rehearsal.unused() << " answer(s) left over after the wizard ended, from \""
               << settings.answers[settings.answers.size() - rehearsal.unused()] << "\" on\n";
        *exitCode = kExitUsage;
        return false;
    }
    return true;
}

int runWizard(Session &session, CommandHandler &start, PrinterOutput &output, const RunSettings &settings,
              std::istream &input, std::ostream &log, std::ostream &errors) {
    Outcome outcome;
    const VorlWriteCallback write = installOutput(&output, settings.progress);
    std::unique_ptr<Chooser> chooser;
    if (settings.interactive) {
        chooser = std::make_unique<PromptChooser>(input, log);
    } else {
        chooser = std::make_unique<ScriptChooser>(settings.answers, settings.defaults);
    }
    PrintingObserver printing(log, settings.terminal, !settings.interactive);
    if (settings.record != nullptr) {
        RecordingObserver recording(printing, output, *settings.record);
        outcome = walk(session, start, *chooser, recording, write);
        settings.record->status = outcome.error.empty() ? statusName(outcome.status) : "stopped";
        recording.close(settings.record->status);
    } else {
        outcome = walk(session, start, *chooser, printing, write);
    }
    installOutput(nullptr, false);
    const bool closed = output.finish();
    int code = finalReport(outcome, output, log, errors);
    if (!closed && code != kExitPrinter) {
        errors << "vorl: " << output.failure() << "\n";
        code = kExitPrinter;
    }
    log << output.report() << std::flush;
    return code;
}

}  // namespace vorl
