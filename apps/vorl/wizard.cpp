#include "wizard.h"

#include <cctype>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>

#include "answers.h"
#include "exit_codes.h"
#include "i18n.h"
#include "status_names.h"
#include "wizard_run.h"

namespace vorl::app {

namespace {

using host::Choice;
using host::Chooser;
using host::Error;
using host::ErrorKind;
using host::Observer;
using host::Outcome;
using host::PageAt;
using host::PrinterOutput;
using host::Session;

std::string where(const PageAt &at) {
    return host::format(_("page %1$s of \"%2$s\""), {std::to_string(at.step), at.command->name});
}

class ScriptChooser : public Chooser {
public:
    ScriptChooser(const std::vector<std::string> &answers, bool defaults) : answers_(answers), defaults_(defaults) {}

    std::optional<Choice> choose(const PageAt &at, Error *error) override {
        Choice choice = host::currentChoice(*at.page);
        if (next_ >= answers_.size()) {
            if (defaults_) return choice;
            host::fail(error, ErrorKind::usage,
                       host::format(_("no answer for %1$s; its buttons are %2$s (or give --defaults to keep each "
                                      "page's current choice)"),
                                    {where(at), buttonChoices(*at.page)}));
            return std::nullopt;
        }
        Error bad;
        if (!resolveAnswer(*at.page, answers_[next_], &choice, &bad)) {
            host::fail(error, ErrorKind::usage,
                       host::format(_("answer %1$s (\"%2$s\") for %3$s: %4$s"),
                                    {std::to_string(next_ + 1), answers_[next_], where(at), bad.message}));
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

    std::optional<Choice> choose(const PageAt &at, Error *outcome) override {
        const Parameter &page = *at.page;
        Choice choice = host::currentChoice(page);
        if (page.radioButtonCount > 0) {
            const std::string keep = labelAt(page.radioButtons, page.radioButtonCount, choice.radio);
            if (!ask(
                    host::format(_("Radio button (1-%1$s or label, Enter keeps \"%2$s\"): "),
                                 {std::to_string(page.radioButtonCount), keep}),
                    [&](std::string_view text, Error *error) {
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
                    host::format(_("Picker %1$s (1-%2$s, Enter keeps %3$s): "),
                                 {picker.label, std::to_string(picker.choiceCount),
                                  std::to_string(choice.pickers[static_cast<size_t>(i)])}),
                    [&](std::string_view text, Error *error) {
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
                host::format(_("Button (1-%1$s or label, Enter = \"%2$s\"): "),
                             {std::to_string(page.buttonCount), keep}),
                [&](std::string_view text, Error *error) {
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
    bool ask(const std::string &prompt, Accept accept, Error *outcome) {
        for (;;) {
            log_ << prompt << std::flush;
            std::string line;
            if (!std::getline(input_, line)) {
                log_ << "\n";
                return host::fail(outcome, ErrorKind::cancelled, _("input ended; nothing more was sent"));
            }
            if (trim(line).empty()) return true;
            Error error;
            if (accept(line, &error)) return true;
            log_ << "  " << error.message << "\n";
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
    void handOver(const CommandHandler &command) override {
        log_ << host::format(_("-> going on with \"%1$s\""), {command.name}) << "\n";
    }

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
        close(jsonStatusName(command.id == 1 ? STATUS_NOZZLE_CHECK : STATUS_HEAD_CLEANING));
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

int finalReport(const Outcome &outcome, PrinterOutput &output, std::ostream &log, std::ostream &errors) {
    if (outcome.error) {
        errors << "vorl: " << outcome.error->message << "\n";
        return exitCodeFor(outcome.error->kind);
    }
    switch (outcome.status) {
        case STATUS_FINISH:
            log << _("Finished.") << "\n";
            return kExitFinished;
        case STATUS_CANCEL:
            log << _("Cancelled.") << "\n";
            return kExitCancelled;
        case STATUS_STREAM_ERROR: {
            const std::string failure = output.failure();
            errors << "vorl: "
                   << host::format(_("%1$s; the command was stopped"),
                                   {failure.empty() ? host::format(_("the printer did not take the job; %1$s bytes "
                                                                     "reached %2$s"),
                                                                   {std::to_string(output.delivered()), output.name()})
                                                    : failure})
                   << "\n";
            return kExitPrinter;
        }
        default:
            errors << "vorl: "
                   << host::format(_("the plug-in ended the command with status %1$s and no page"),
                                   {std::to_string(outcome.status)})
                   << "\n";
            return kExitPlugin;
    }
}

}  // namespace

std::string jsonStatusName(int32_t status) {
    // "STREAM_ERROR" -> "stream-error"
    std::string name = host::statusName(status);
    for (char &c : name)
        c = c == '_' || c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

bool rehearseScript(Session &session, CommandHandler &start, const RunSettings &settings, std::ostream &errors,
                    int *exitCode) {
    ScriptChooser rehearsal(settings.answers, settings.defaults);
    const Outcome rehearsed = host::rehearseWizard(session, start, rehearsal);
    if (rehearsed.error) {
        errors << "vorl: " << rehearsed.error->message << "\n";
        *exitCode = exitCodeFor(rehearsed.error->kind);
        return false;
    }
    if (rehearsal.unused() > 0) {
        errors << "vorl: "
               << host::format(
                      P_("%1$s answer left over after the wizard ended, from \"%2$s\" on",
                         "%1$s answers left over after the wizard ended, from \"%2$s\" on", rehearsal.unused()),
                      {std::to_string(rehearsal.unused()),
                       settings.answers[settings.answers.size() - rehearsal.unused()]})
               << "\n";
        *exitCode = kExitUsage;
        return false;
    }
    return true;
}

int runWizard(Session &session, CommandHandler &start, PrinterOutput &output, const RunSettings &settings,
              std::istream &input, std::ostream &log, std::ostream &errors) {
    Outcome outcome;
    const VorlWriteCallback write = host::installOutput(&output, settings.progress);
    std::unique_ptr<Chooser> chooser;
    if (settings.interactive) {
        chooser = std::make_unique<PromptChooser>(input, log);
    } else {
        chooser = std::make_unique<ScriptChooser>(settings.answers, settings.defaults);
    }
    PrintingObserver printing(log, settings.terminal, !settings.interactive);
    if (settings.record != nullptr) {
        RecordingObserver recording(printing, output, *settings.record);
        outcome = host::driveWizard(session, start, *chooser, recording, write);
        settings.record->status = outcome.error ? "stopped" : jsonStatusName(outcome.status);
        recording.close(settings.record->status);
    } else {
        outcome = host::driveWizard(session, start, *chooser, printing, write);
    }
    host::installOutput(nullptr, false);
    const bool closed = output.finish();
    int code = finalReport(outcome, output, log, errors);
    if (!closed && code != kExitPrinter) {
        errors << "vorl: " << output.failure() << "\n";
        code = kExitPrinter;
    }
    log << output.report() << std::flush;
    return code;
}

}  // namespace vorl::app
