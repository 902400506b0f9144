#include "wizard.h"

#include <cerrno>
#include <istream>
#include <optional>
#include <ostream>

#include "answers.h"
#include "exit_codes.h"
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
    return "page " + std::to_string(at.step) + " of \"" + std::string(at.command->name) + "\"";
}

class ScriptChooser : public Chooser {
public:
    ScriptChooser(const std::vector<std::string> &answers, bool defaults) : answers_(answers), defaults_(defaults) {}

    std::optional<Choice> choose(const PageAt &at, Error *error) override {
        Choice choice = host::currentChoice(*at.page);
        if (next_ >= answers_.size()) {
            if (defaults_) return choice;
            host::fail(error, ErrorKind::usage,
                       "no answer for " + where(at) + "; its buttons are " + buttonChoices(*at.page) +
                           " (or give --defaults to keep each page's current choice)");
            return std::nullopt;
        }
        Error bad;
        if (!resolveAnswer(*at.page, answers_[next_], &choice, &bad)) {
            host::fail(error, ErrorKind::usage,
                       "answer " + std::to_string(next_ + 1) + " (\"" + answers_[next_] + "\") for " + where(at) +
                           ": " + bad.message);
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
                    "Radio button (1-" + std::to_string(page.radioButtonCount) + " or label, Enter keeps \"" + keep +
                        "\"): ",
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
                    "Picker " + std::string(picker.label) + " (1-" + std::to_string(picker.choiceCount) +
                        ", Enter keeps " + std::to_string(choice.pickers[static_cast<size_t>(i)]) + "): ",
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
                "Button (1-" + std::to_string(page.buttonCount) + " or label, Enter = \"" + keep + "\"): ",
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
                return host::fail(outcome, ErrorKind::cancelled, "input ended; nothing more was sent");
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
    void handOver(const CommandHandler &command) override { log_ << "-> going on with \"" << command.name << "\"\n"; }
    void notice(const std::string &line) override { log_ << "vorl: " << line << "\n" << std::flush; }

private:
    std::ostream &log_;
    const TerminalInfo &terminal_;
    bool echo_;
};

int finalReport(const Outcome &outcome, PrinterOutput &output, std::ostream &log, std::ostream &errors) {
    if (outcome.error) {
        errors << "vorl: " << outcome.error->message << "\n";
        return exitCodeFor(outcome.error->kind);
    }
    switch (outcome.status) {
        case STATUS_FINISH:
            log << "Finished.\n";
            return kExitFinished;
        case STATUS_CANCEL:
            if (outcome.horizontalsWithheld) {
                log << "Ended before the horizontal alignments: they need the printer's own sheet data.\n";
            } else {
                log << "Cancelled.\n";
            }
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

bool rehearseScript(Session &session, CommandHandler &start, const RunSettings &settings, host::OutputKind kind,
                    std::ostream &errors, int *exitCode, std::vector<uint64_t> *jobs) {
    ScriptChooser rehearsal(settings.answers, settings.defaults);
    const Outcome rehearsed = host::rehearseWizard(session, start, rehearsal, kind);
    *jobs = rehearsed.jobs;
    if (rehearsed.error) {
        errors << "vorl: " << rehearsed.error->message << "\n";
        *exitCode = exitCodeFor(rehearsed.error->kind);
        return false;
    }
    // Answers for the horizontal alignments a printer is not offered are not
    // left over: the same script serves the virtual printer.
    if (rehearsal.unused() > 0 && !rehearsed.horizontalsWithheld) {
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
    const VorlWriteCallback write = host::installOutput(&output, settings.progress);
    if (settings.interactive) {
        PromptChooser chooser(input, log);
        PrintingObserver observer(log, settings.terminal, false);
        outcome = host::driveWizard(session, start, chooser, observer, write, output.kind());
    } else {
        ScriptChooser chooser(settings.answers, settings.defaults);
        PrintingObserver observer(log, settings.terminal, true);
        outcome = host::driveWizard(session, start, chooser, observer, write, output.kind());
    }
    host::installOutput(nullptr, false);
    const bool closed = output.finish();
    int code = finalReport(outcome, output, log, errors);
    // A stop at once fails the output on purpose; the outcome already says so.
    if (!closed && code != kExitPrinter && output.errorCode() != ECANCELED) {
        errors << "vorl: " << output.failure() << "\n";
        code = kExitPrinter;
    }
    if (output.kind() == host::OutputKind::printer || output.kind() == host::OutputKind::file) {
        log << "sent: " << output.delivered() << " bytes reached " << output.name() << " in " << output.writes()
            << " writes\n";
    }
    log << output.report() << std::flush;
    return code;
}

}  // namespace vorl::app
