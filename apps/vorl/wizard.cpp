#include "apps/vorl/wizard.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>

#include "apps/vorl/answers.h"
#include "apps/vorl/exit_codes.h"
#include "hostlib/text/i18n.h"
#include "hostlib/run/job_history.h"
#include "hostlib/session/printer_profile.h"
#include "apps/vorl/line_reader.h"
#include "hostlib/run/progress.h"
#include "hostlib/text/status_names.h"
#include "hostlib/text/visible_text.h"
#include "hostlib/run/wizard_run.h"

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

// The click that starts a head cleaning.
bool isCleaningStart(const PageAt &at, const Choice &choice) {
    return at.command->id == host::kHeadCleaningId && at.step == 1 && choice.button == host::kCleaningStartButton;
}

std::string where(const PageAt &at) {
    return host::format(_("page %1$s of \"%2$s\""), {std::to_string(at.step), host::visibleText(at.command->name)});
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
            host::fail(
                error, ErrorKind::usage,
                host::format(_("answer %1$s (\"%2$s\") for %3$s: %4$s"),
                             {std::to_string(next_ + 1), host::visibleText(answers_[next_]), where(at), bad.message}));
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
    return index >= 0 && index < count && records[index].label != nullptr ? host::visibleText(records[index].label)
                                                                          : "";
}

// Lines the questions of a page take at the prompt.
int promptLines(const Parameter &page, bool interactive) {
    if (!interactive) return 1;  // the "-> choice" line
    return (page.radioButtonCount > 0 ? 1 : 0) + std::max(0, page.pickerCount) + 1;
}

class PromptChooser : public Chooser {
public:
    PromptChooser(LineReader &reader, std::ostream &log, Session &session, std::vector<uint64_t> &jobBytes,
                  Observer &pages)
        : reader_(reader), log_(log), session_(session), jobBytes_(jobBytes), pages_(pages) {}

    std::optional<Choice> choose(const PageAt &at, Error *outcome) override {
        at_ = &at;
        const Parameter &page = *at.page;
        Choice choice = host::currentChoice(page);
        entered_ = &choice;
        // A page shown again ("Realignment" prints the sheet again and comes
        // back) offers what it offered the first time ("Next >"), not the
        // button that led round again.
        const auto [first, firstTime] = firstShown_.emplace(at.page, page.selectedButton);
        if (!firstTime && first->second >= 0 && first->second < page.buttonCount) choice.button = first->second;
        const std::optional<int32_t> cancel = cancelButton(page);
        bool quit = false;
        if (page.radioButtonCount > 0) {
            const std::string keep = labelAt(page.radioButtons, page.radioButtonCount, choice.radio);
            if (!ask(
                    host::format(_("Radio button (1-%1$s or label, q quits, Enter keeps \"%2$s\"): "),
                                 {std::to_string(page.radioButtonCount), keep}),
                    [&](std::string_view text, Error *error) {
                        const auto radio = matchRadio(page, text, error);
                        if (radio) choice.radio = *radio;
                        return radio.has_value();
                    },
                    &quit, outcome)) {
                return std::nullopt;
            }
        }
        for (int32_t i = 0; i < page.pickerCount && !quit; ++i) {
            const Picker &picker = page.pickers[i];
            if (!ask(
                    host::format(_("Picker %1$s (1-%2$s, Enter keeps %3$s): "),
                                 {host::visibleText(picker.label), std::to_string(picker.choiceCount),
                                  std::to_string(choice.pickers[static_cast<size_t>(i)])}),
                    [&](std::string_view text, Error *error) {
                        const auto value = matchPickerValue(picker, text, error);
                        if (value) choice.pickers[static_cast<size_t>(i)] = *value;
                        return value.has_value();
                    },
                    &quit, outcome)) {
                return std::nullopt;
            }
        }
        if (!quit) {
            const std::string keep = labelAt(page.buttons, page.buttonCount, choice.button);
            if (!ask(
                    host::format(_("Button (1-%1$s or label, q quits, Enter = \"%2$s\"): "),
                                 {std::to_string(page.buttonCount), keep}),
                    [&](std::string_view text, Error *error) {
                        const auto button = matchButton(page, text, error);
                        if (button) choice.button = *button;
                        return button.has_value();
                    },
                    &quit, outcome)) {
                return std::nullopt;
            }
        }
        if (quit) {
            // Like the page's Cancel button; a page without one just stops.
            if (!cancel) {
                host::fail(outcome, ErrorKind::cancelled, _("cancelled at the prompt; nothing more was sent"));
                return std::nullopt;
            }
            choice = host::currentChoice(page);
            choice.button = *cancel;
        }
        // Cleaning uses ink: a third cleaning in a row, or one past the
        // point where cleaning helps, is confirmed first.
        if (cancel && isCleaningStart(at, choice)) {
            const host::CleaningAdvice advice = host::cleaningAdviceNow();
            if (advice.confirm || advice.rest) {
                log_ << noticeText(host::visibleText(advice.message), STDOUT_FILENO);
                std::string line;
                const ReadResult read = reader_.read(_("Clean anyway? (y/N): "), &line);
                const std::string answer(trim(line));
                if (read != ReadResult::line || (answer != "y" && answer != "Y" && answer != _("y"))) {
                    log_ << _("Not cleaned.") << "\n";
                    choice = host::currentChoice(page);
                    choice.button = *cancel;
                }
            }
        }
        jobBytes_.push_back(host::measureClick(session_, *at.page, choice));
        return choice;
    }

private:
    // Asks until accept() takes the answer; an empty line keeps the current
    // value; "q" or "quit" sets *quit; the end of input cancels the run.
    template <typename Accept>
    bool ask(const std::string &prompt, Accept accept, bool *quit, Error *outcome) {
        for (;;) {
            std::string line;
            const ReadResult read = reader_.read(prompt, &line);
            if (read == ReadResult::resized) {
                // Drawn again for the new size, showing what was entered so
                // far (written into the page only while it is drawn), then
                // the same question.
                log_ << "\n";
                host::ChoiceSnapshot drawn;
                drawn.save(*at_->page);
                if (entered_ != nullptr) host::applyChoice(*at_->page, *entered_);
                pages_.page(*at_);
                continue;
            }
            if (read == ReadResult::ended) {
                return host::fail(outcome, ErrorKind::cancelled, _("input ended; nothing more was sent"));
            }
            if (trim(line).empty()) return true;
            if (isQuitAnswer(line)) {
                *quit = true;
                return true;
            }
            Error error;
            if (accept(line, &error)) return true;
            log_ << "  " << error.message << "\n";
        }
    }

    LineReader &reader_;
    std::ostream &log_;
    Session &session_;
    std::vector<uint64_t> &jobBytes_;
    Observer &pages_;
    const PageAt *at_ = nullptr;
    const Choice *entered_ = nullptr;  // while choose() asks: the choice as entered so far
    std::map<const Parameter *, int32_t> firstShown_;
};

std::string megabytes(uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(bytes) / 1e6);
    return text;
}

// On a terminal: one line on stderr, redrawn in place while a job is sent
// and cleared at its end.
class LiveProgress : public host::ProgressView {
public:
    void update(const host::ProgressSnapshot &now) override {
        const std::string rate = megabytes(static_cast<uint64_t>(now.bytesPerSecond()));
        std::string line = "\r  ";
        if (const auto fraction = now.fraction()) {
            line += host::format(
                _("sent %1$s of %2$s MB (%3$s%%), %4$s MB/s"),
                {megabytes(now.sent), megabytes(now.total), std::to_string(static_cast<int>(*fraction * 100)), rate});
        } else {
            line += host::format(_("sent %1$s MB, %2$s MB/s"), {megabytes(now.sent), rate});
        }
        if (const auto left = now.secondsLeft())
            line += host::format(_(", %1$s s left"), {std::to_string(static_cast<long>(*left + 0.5))});
        write(line + "\033[K");
    }
    void finished(const host::ProgressSnapshot &, bool drawn) override {
        if (drawn) write("\r\033[K");
    }
    // The line is drawn again, whole, at the next update.
    void interrupted() override { write("\r\033[K"); }

private:
    static void write(const std::string &text) {
        // Best effort: a failing stderr must not disturb the send.
        if (::write(STDERR_FILENO, text.data(), text.size()) < 0) return;
    }
};

// Not on a terminal: one line per job in the log once it is sent.
class JobLines : public host::ProgressView {
public:
    explicit JobLines(std::ostream &log) : log_(log) {}
    void update(const host::ProgressSnapshot &) override {}
    void finished(const host::ProgressSnapshot &job, bool) override {
        char seconds[32];
        char rate[32];
        std::snprintf(seconds, sizeof seconds, "%.2f", job.seconds);
        std::snprintf(rate, sizeof rate, "%.2f", job.bytesPerSecond() / 1e6);
        const std::string sent = std::to_string(job.sent);
        log_ << "   "
             << (job.total != 0 && job.total != job.sent
                     ? host::format(_("sent %1$s of %2$s bytes in %3$s s (%4$s MB/s)"),
                                    {sent, std::to_string(job.total), seconds, rate})
                     : host::format(_("sent %1$s bytes in %2$s s (%3$s MB/s)"), {sent, seconds, rate}))
             << "\n";
    }

private:
    std::ostream &log_;
};

class PrintingObserver : public Observer {
public:
    PrintingObserver(std::ostream &log, const RunSettings &settings, bool echo, host::Progress &progress,
                     const std::vector<uint64_t> &jobBytes)
        : log_(log), settings_(settings), echo_(echo), progress_(progress), jobBytes_(jobBytes) {}
    void page(const PageAt &at) override {
        // Laid out for the terminal as it is now: it may have been resized.
        const TerminalInfo terminal = probeTerminal(settings_.pageFd, settings_.images);
        log_ << renderPage(*at.command, *at.page, at.step, terminal, promptLines(*at.page, !echo_)) << std::flush;
    }
    void chose(const PageAt &at, const Choice &choice) override {
        if (echo_) log_ << "-> " << describeChoice(*at.page, choice) << "\n";
        // A script decides for itself; it is told.
        if (echo_ && isCleaningStart(at, choice)) {
            const host::CleaningAdvice advice = host::cleaningAdviceNow();
            if (advice.confirm || advice.rest) log_ << noticeText(host::visibleText(advice.message), settings_.pageFd);
        }
        log_ << std::flush;
        progress_.start(jobs_ < jobBytes_.size() ? jobBytes_[jobs_] : 0);
        ++jobs_;
    }
    void handOver(const CommandHandler &command) override {
        log_ << host::format(_("-> going on with \"%1$s\""), {host::visibleText(command.name)}) << "\n";
    }
    void notice(const std::string &line) override {
        log_ << noticeText(host::visibleText(line), settings_.pageFd) << std::flush;
    }

private:
    std::ostream &log_;
    const RunSettings &settings_;
    bool echo_;
    host::Progress &progress_;
    const std::vector<uint64_t> &jobBytes_;
    size_t jobs_ = 0;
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
    void notice(const std::string &line) override { inner_.notice(line); }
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

// The visible name of the command with id, "" when there is none.
std::string commandName(Session &session, int32_t id) {
    const CommandHandler *command = session.byId(id);
    return command != nullptr ? host::visibleText(command->name) : "";
}

int finalReport(Session &session, bool ended, const Outcome &outcome, const Error &stopped, const PrinterOutput &output,
                int pageFd, std::ostream &log, std::ostream &errors) {
    if (!ended) {
        errors << noticeText(host::visibleText(stopped.message), STDERR_FILENO);
        return exitCodeFor(stopped.kind);
    }
    switch (outcome.status) {
        case STATUS_FINISH:
            log << _("Finished.") << "\n";
            return kExitFinished;
        case STATUS_CANCEL:
            if (host::doneBeforeHandOver(outcome)) {
                // What was asked was done; only the follow-up was declined.
                log << terminalText("",
                                    host::format(_("Finished \"%1$s\"; \"%2$s\", which followed, was cancelled "
                                                   "before it sent anything."),
                                                 {commandName(session, outcome.handedOver.back()),
                                                  commandName(session, outcome.endCommand)}),
                                    pageFd);
                return kExitFinished;
            }
            if (outcome.horizontalsWithheld) {
                log << _("Ended before the horizontal alignments: they need the printer's own sheet data.") << "\n";
            } else {
                log << _("Cancelled.") << "\n";
            }
            return kExitCancelled;
        default: {
            Error failure;
            host::endedAsMeant(outcome, output, &failure);
            errors << noticeText(
                host::visibleText(failure.kind == ErrorKind::printer
                                      ? host::format(_("%1$s; the command was stopped"), {failure.message})
                                      : failure.message),
                STDERR_FILENO);
            return exitCodeFor(failure.kind);
        }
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

bool rehearseScript(host::JobRunner &runner, CommandHandler &start, RunSettings *settings, std::ostream &errors,
                    int *exitCode) {
    ScriptChooser rehearsal(settings->answers, settings->defaults);
    Outcome rehearsed;
    Error error;
    if (!runner.rehearse(start, rehearsal, &rehearsed, &error)) {
        errors << "vorl: " << host::visibleText(error.message) << "\n";
        *exitCode = exitCodeFor(error.kind);
        return false;
    }
    // Answers for the horizontal alignments a printer is not offered are not
    // left over: the same script serves the virtual printer.
    if (rehearsal.unused() > 0 && !rehearsed.horizontalsWithheld) {
        errors << "vorl: "
               << host::format(
                      P_("%1$s answer left over after the wizard ended, from \"%2$s\" on",
                         "%1$s answers left over after the wizard ended, from \"%2$s\" on", rehearsal.unused()),
                      {std::to_string(rehearsal.unused()),
                       host::visibleText(settings->answers[settings->answers.size() - rehearsal.unused()])})
               << "\n";
        *exitCode = kExitUsage;
        return false;
    }
    settings->jobBytes = rehearsed.jobBytes;
    return true;
}

int runWizard(Session &session, CommandHandler &start, host::JobRunner &runner, const RunSettings &settings,
              std::istream &input, std::ostream &log, FILE *logFile, std::ostream &errors) {
    PrinterOutput &output = *runner.output();
    LiveProgress live;
    JobLines lines(log);
    host::Progress progress(settings.progress ? static_cast<host::ProgressView *>(&live) : &lines);
    Outcome outcome;
    Error stopped;
    bool ended = false;
    // For --json: each job's bytes, writes and status, around the printing observer.
    const auto drive = [&](host::Chooser &chooser, PrintingObserver &printing) {
        if (settings.record == nullptr) {
            ended = runner.runWizard(start, chooser, printing, &progress, &outcome, &stopped);
            return;
        }
        RecordingObserver recording(printing, output, *settings.record);
        ended = runner.runWizard(start, chooser, recording, &progress, &outcome, &stopped);
        settings.record->status = !ended ? "stopped" : jsonStatusName(outcome.status);
        recording.close(settings.record->status);
    };
    if (settings.interactive) {
        std::unique_ptr<LineReader> reader = openLineEditor(stdin, logFile);
        if (!reader) reader = openStreamReader(input, log);
        std::vector<uint64_t> jobBytes;
        PrintingObserver observer(log, settings, false, progress, jobBytes);
        PromptChooser chooser(*reader, log, session, jobBytes, observer);
        drive(chooser, observer);
    } else {
        ScriptChooser chooser(settings.answers, settings.defaults);
        PrintingObserver observer(log, settings, true, progress, settings.jobBytes);
        drive(chooser, observer);
    }
    Error closing;
    const bool closed = runner.finish(&closing);
    // A job that did not reach its output (a file not put in place) is a
    // failed run, whatever the plug-in said: no "Finished.".
    const bool lost = ended && !closed && !output.stoppedAtOnce();
    int code =
        lost ? kExitPrinter : finalReport(session, ended, outcome, stopped, output, settings.pageFd, log, errors);
    if (lost) {
        errors << noticeText(host::visibleText(closing.message), STDERR_FILENO);
        // --json says so as it says a stream that broke during the run.
        if (settings.record != nullptr) settings.record->status = jsonStatusName(STATUS_STREAM_ERROR);
    }
    if (const std::string advice = runner.report().advice; !advice.empty()) {
        log << terminalText("", host::visibleText(advice), settings.pageFd);
    }
    // A stop at once fails the output on purpose; the outcome already says so.
    if (!closed && !lost && code != kExitPrinter && !output.stoppedAtOnce()) {
        errors << noticeText(host::visibleText(closing.message), STDERR_FILENO);
        code = kExitPrinter;
    }
    if (output.kind() == host::OutputKind::printer || output.kind() == host::OutputKind::file) {
        log << host::format(P_("sent: %1$s bytes reached %2$s in %3$s write",
                               "sent: %1$s bytes reached %2$s in %3$s writes", output.writes()),
                            {std::to_string(output.delivered()), output.name(), std::to_string(output.writes())})
            << "\n";
    }
    // The output's own report (the virtual printer's, a queue's), as the report above.
    if (const std::string report = output.report(); !report.empty()) log << terminalText("", report, settings.pageFd);
    log << std::flush;
    return code;
}

}  // namespace vorl::app
