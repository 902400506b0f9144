/*
 * Runs a wizard from a terminal, with the choices taken from a list of answers or asked for at a
 * prompt, and turns how it ended into messages and an exit code. rehearseScript tries a list of
 * answers through the engine's rehearsal and refuses one that does not fit. runWizard sets up a
 * chooser and a TerminalPresenter, which the engine calls back for pages, choices, questions and
 * progress. Afterwards it finishes the output, and a failure there can override what the wizard
 * itself reported.
 */
#include "apps/vorl/wizard.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>

#include "apps/vorl/answers.h"
#include "apps/vorl/exit_codes.h"
#include "hostlib/text/i18n.h"
#include "hostlib/session/printer_profile.h"
#include "apps/vorl/line_reader.h"
#include "hostlib/run/progress.h"
#include "hostlib/text/status_names.h"
#include "hostlib/text/visible_text.h"
#include "hostlib/run/run_engine.h"
#include "hostlib/run/wizard_run.h"

namespace vorl::app {

namespace {

using host::Choice;
using host::Chooser;
using host::Error;
using host::ErrorKind;
using host::Outcome;
using host::PageAt;
using host::PrinterOutput;
using host::Session;

std::string where(const PageAt &at) {
    return host::format(_("page %1$s of \"%2$s\""), {std::to_string(at.step), host::visibleText(at.command->name)});
}

// Uses up one answer per page, in order. It refers to the caller's list, which must outlive it.
class ScriptChooser : public Chooser {
public:
    ScriptChooser(const std::vector<std::string> &answers, bool defaults) : answers_(answers), defaults_(defaults) {}

    std::optional<Choice> choose(const PageAt &at, Error *error) override {
        Choice choice = host::currentChoice(*at.page);
        // Once the answers run out, defaults keeps the current choice on every further page.
        // Without it the run stops here, and the message lists the page's buttons so that the
        // missing answer can be written.
        if (next_ >= answers_.size()) {
            if (defaults_) return choice;
            host::fail(error, ErrorKind::usage,
                       host::format(_("no answer for %1$s; its buttons are %2$s (or give --defaults to keep each "
                                      "page's current choice)"),
                                    {where(at), buttonChoices(*at.page)}));
            return std::nullopt;
        }
        Error bad;
        // next_ still points at the answer being tried, and the message counts from one: index 2
        // is reported as answer 3.
        if (!resolveAnswer(*at.page, answers_[next_], &choice, &bad)) {
            host::fail(
                error, ErrorKind::usage,
                host::format(_("answer %1$s (\"%2$s\") for %3$s: %4$s"),
                             {std::to_string(next_ + 1), host::visibleText(answers_[next_]), where(at), bad.message}));
            return std::nullopt;
        }
        // Moves on only after the answer has been resolved, so a refused one still counts as
        // unused.
        ++next_;
        return choice;
    }

    // Cannot wrap below zero, since next_ advances only while it is less than the number of
    // answers.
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
    // One line for the radio buttons as a group, one for each picker and one for the button: a
    // page with radio buttons and two pickers takes 1 + 2 + 1 = 4. A negative picker count adds
    // nothing.
    return (page.radioButtonCount > 0 ? 1 : 0) + std::max(0, page.pickerCount) + 1;
}

// Asks for the radio button, then each picker, then the button, and hands the engine a choice only
// when all have been settled. The entries gather in a local Choice, so the page itself is not
// changed by a half-finished round of questions.
class PromptChooser : public Chooser {
public:
    PromptChooser(LineReader &reader, std::ostream &log, host::Presenter &pages)
        : reader_(reader), log_(log), pages_(pages) {}

    std::optional<Choice> choose(const PageAt &at, Error *outcome) override {
        // This pointer and entered_ refer to data of the current call, for ask() to redraw the
        // page with. They mean nothing once choose() has returned.
        at_ = &at;
        const Parameter &page = *at.page;
        Choice choice = host::currentChoice(page);
        entered_ = &choice;
        const std::optional<int32_t> cancel = cancelButton(page);
        bool quit = false;
        if (page.radioButtonCount > 0) {
            const std::string keep = labelAt(page.radioButtons, page.radioButtonCount, choice.radio);
            if (!ask(
                    host::format(_("Radio button (1-%1$s or label, q quits, Enter keeps \"%2$s\"): "),
                                 {std::to_string(page.radioButtonCount), keep}),
                    [&](std::string_view text, Error *error) {
                        const auto radio = matchRadio(page, text, error);
                        // Only a match is stored. After a refusal the choice keeps its former
                        // value, and ask() prints the error and repeats the question.
                        if (radio) choice.radio = *radio;
                        return radio.has_value();
                    },
                    &quit, outcome)) {
                // Reached when the input has ended, with the error already filled in. Quitting
                // makes ask() return true and is dealt with after the questions.
                return std::nullopt;
            }
        }
        // The test of quit skips the remaining pickers once one question has been answered with
        // "q". A count of zero or less asks nothing.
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
            // Starts again from the page's own values, so radio and picker entries made before
            // quitting are dropped and only the button differs.
            choice = host::currentChoice(page);
            choice.button = *cancel;
        }
        return choice;
    }

private:
    // Asks until accept() takes the answer; an empty line keeps the current
    // value; "q" or "quit" sets *quit; the end of input cancels the run.
    template <typename Accept>
    bool ask(const std::string &prompt, Accept accept, bool *quit, Error *outcome) {
        // Left only by an empty line, a quit, an accepted answer or the end of the input. A resize
        // and a refused answer both go round again.
        for (;;) {
            std::string line;
            const ReadResult read = reader_.read(prompt, &line);
            if (read == ReadResult::resized) {
                // Drawn again for the new size, showing what was entered so
                // far (written into the page only while it is drawn), then
                // the same question.
                log_ << "\n";
                // Saves the page before the entered choice is applied to it; the other way round
                // the page's own values would be lost. It goes out of scope at the continue,
                // before the next question is read.
                host::ChoiceSnapshot drawn;
                drawn.save(*at_->page);
                if (entered_ != nullptr) host::applyChoice(*at_->page, *entered_);
                pages_.page(*at_);
                continue;
            }
            if (read == ReadResult::ended) {
                return host::fail(outcome, ErrorKind::cancelled, _("input ended; nothing more was sent"));
            }
            // A line of blanks counts as Enter, so accept() never gets an empty answer.
            if (trim(line).empty()) return true;
            // Tested before accept(), so "q" quits even where a label on the page is "q" too.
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
    host::Presenter &pages_;
    const PageAt *at_ = nullptr;
    const Choice *entered_ = nullptr;  // while choose() asks: the choice as entered so far
};

// Decimal megabytes, not MiB: 1048932 bytes give "1.05". The largest 64-bit count needs 17
// characters in this form, well within the buffer.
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
        // Without a fraction there is no total to measure against, so the line shows only the
        // amount sent and the rate.
        if (const auto fraction = now.fraction()) {
            // The percentage is cut, not rounded: a fraction of 0.999 shows as 99%, and 100%
            // appears only when the fraction reaches 1.
            line += host::format(
                _("sent %1$s of %2$s MB (%3$s%%), %4$s MB/s"),
                {megabytes(now.sent), megabytes(now.total), std::to_string(static_cast<int>(*fraction * 100)), rate});
        } else {
            line += host::format(_("sent %1$s MB, %2$s MB/s"), {megabytes(now.sent), rate});
        }
        // Adding 0.5 before the cut rounds to the nearest second: 2.4 gives 2 and 2.5 gives 3.
        if (const auto left = now.secondsLeft())
            line += host::format(_(", %1$s s left"), {std::to_string(static_cast<long>(*left + 0.5))});
        // The text starts with a carriage return, and this sequence erases from the cursor to the
        // end of the line. Without it the tail of a longer earlier line would stay on the screen.
        write(line + "\033[K");
    }
    void finished(const host::ProgressSnapshot &, bool drawn) override {
        // A job whose line was never drawn leaves nothing to clear, and no escape sequence is
        // written for it.
        if (drawn) write("\r\033[K");
    }
    // The line is drawn again, whole, at the next update.
    void interrupted() override { write("\r\033[K"); }

private:
    // Goes straight to the file descriptor, with no stream buffer between, so a line without a
    // line break shows at once.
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
        // The total is named only when it is not 0 and differs from what was sent: 500 of 1000
        // bytes shows both numbers, while 1000 of 1000 shows just the one.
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

// The terminal's presenter: the pages and choices printed to the log, the
// answers from a script or the prompt, each job's progress drawn, and for
// --json each click's bytes recorded.
class TerminalPresenter : public host::Presenter {
public:
    // Keeps references to the log, the settings and the progress view and a pointer to the output,
    // so all of them must outlive the presenter. It is not ready for a run until answerWith() has
    // been called.
    TerminalPresenter(std::ostream &log, const RunSettings &settings, host::ProgressView &progress,
                      const PrinterOutput *output)
        : log_(log), settings_(settings), progress_(progress), output_(output) {}

    // Where the answers come from; reader: the prompt's, for the questions.
    void answerWith(Chooser &answers, LineReader *reader) {
        // Must be called before the engine starts, since show() uses the pointer without a test. A
        // null reader also marks a scripted run, and the other methods decide by it whether to ask
        // and what to print.
        answers_ = &answers;
        reader_ = reader;
    }

    std::optional<Choice> show(const PageAt &at, Error *error) override { return answers_->choose(at, error); }

    std::optional<bool> confirm(const std::string &question, Error *) override {
        if (reader_ == nullptr) {
            // A script decides for itself; it is told, after its choice.
            warning_ = question;
            // A scripted run goes ahead. The warning is kept until chose() prints it below the
            // choice it belongs to.
            return true;
        }
        log_ << noticeText(host::visibleText(question), STDOUT_FILENO);
        std::string line;
        const ReadResult read = reader_->read(_("Clean anyway? (y/N): "), &line);
        const std::string answer(trim(line));
        // Only a complete line with "y", "Y" or the translated letter agrees. An empty line, the
        // end of the input, a resize during the question or any other text declines.
        if (read == ReadResult::line && (answer == "y" || answer == "Y" || answer == _("y"))) return true;
        log_ << _("Not cleaned.") << " "
             << _("To print a nozzle check first: vorl nozzle-check (or vorl run nozzle-check).") << "\n";
        return false;
    }

    std::optional<bool> confirmSend(const std::string &question, Error *) override {
        if (reader_ == nullptr) return false;  // a script's run is refused before it is asked
        log_ << noticeText(host::visibleText(question), STDOUT_FILENO);
        std::string line;
        const ReadResult read = reader_->read(_("Send anyway? (y/N): "), &line);
        const std::string answer(trim(line));
        // The same rule as in confirm(): anything but a clear yes, the end of the input included,
        // means no.
        if (read == ReadResult::line && (answer == "y" || answer == "Y" || answer == _("y"))) return true;
        log_ << _("Not sent.") << "\n";
        return false;
    }

    void page(const PageAt &at) override {
        // A new page shows that the last click led on, so its record ends here. When ask() draws
        // the page again after a resize, the record is already closed and this does nothing.
        close("continue");
        // Laid out for the terminal as it is now: it may have been resized.
        const TerminalInfo terminal = probeTerminal(settings_.pageFd, settings_.images);
        log_ << renderPage(*at.command, *at.page, at.step, terminal, promptLines(*at.page, reader_ != nullptr))
             << std::flush;
    }
    void chose(const PageAt &at, const Choice &choice) override {
        // At the prompt the user has just typed the choice, so it is printed only for a script.
        if (reader_ == nullptr) log_ << "-> " << describeChoice(*at.page, choice) << "\n";
        if (!warning_.empty()) log_ << noticeText(host::visibleText(warning_), settings_.pageFd);
        // Cleared so that the warning appears once, with this choice, and not again after the next
        // page's.
        warning_.clear();
        log_ << std::flush;
        if (settings_.record != nullptr && output_ != nullptr) {
            // Set only where both the record and the output are present, which is why close() can
            // use them without testing again.
            isOpen_ = true;
            // The two counters are stored as they stand at the click, and close() turns them into
            // differences. The button is stored counting from one, as the prompt numbers it.
            open_ = JobRecord{std::string(Session::slug(at.command->id)),
                              at.step,
                              choice.button + 1,
                              labelAt(at.page->buttons, at.page->buttonCount, choice.button),
                              output_->delivered(),
                              output_->writes(),
                              {}};
        }
    }
    void handOver(const CommandHandler &command) override {
        // The click ended its command with a hand-over status, which is worked out from the
        // command that follows: id 1 gives the nozzle check status, any other id the head cleaning
        // one.
        close(jsonStatusName(command.id == 1 ? STATUS_NOZZLE_CHECK : STATUS_HEAD_CLEANING));
        log_ << host::format(_("-> going on with \"%1$s\""), {host::visibleText(command.name)}) << "\n";
    }
    void notice(const std::string &line) override {
        log_ << noticeText(host::visibleText(line), settings_.pageFd) << std::flush;
    }
    void progress(const host::ProgressSnapshot &now) override { progress_.update(now); }
    void jobSent(const host::ProgressSnapshot &job, bool drawn) override { progress_.finished(job, drawn); }
    void progressInterrupted() override { progress_.interrupted(); }

    // For --json: the last click ended the run with this status.
    void close(const std::string &status) {
        // page(), handOver() and the end of runWizard all close the record, and this keeps a click
        // from being counted twice.
        if (!isOpen_) return;
        isOpen_ = false;
        // With 1000 bytes delivered at the click and 1500 now, the click sent 500. The writes are
        // worked out in the same way.
        open_.bytes = output_->delivered() - open_.bytes;
        open_.writes = output_->writes() - open_.writes;
        open_.status = status;
        // Clicks that sent nothing, such as those that only turn a page, leave no job in the
        // record.
        if (open_.bytes > 0) settings_.record->jobs.push_back(open_);
    }

private:
    std::ostream &log_;
    const RunSettings &settings_;
    host::ProgressView &progress_;
    const PrinterOutput *output_;
    Chooser *answers_ = nullptr;
    LineReader *reader_ = nullptr;
    std::string warning_;  // said after the choice it is about
    JobRecord open_;       // the click being sent, while isOpen_
    bool isOpen_ = false;
};

// The script's answers, for a rehearsal.
class ScriptPresenter : public host::Presenter {
public:
    explicit ScriptPresenter(ScriptChooser &answers) : answers_(answers) {}
    std::optional<Choice> show(const PageAt &at, Error *error) override { return answers_.choose(at, error); }
    // Agrees, as TerminalPresenter does for a script, so the rehearsal takes the same path past a
    // warning as the scripted run.
    std::optional<bool> confirm(const std::string &, Error *) override { return true; }
    void notice(const std::string &) override {}

private:
    ScriptChooser &answers_;
};

// The visible name of the command with id, "" when there is none.
std::string commandName(Session &session, int32_t id) {
    const CommandHandler *command = session.byId(id);
    return command != nullptr ? host::visibleText(command->name) : "";
}

int finalReport(Session &session, bool ended, const Outcome &outcome, const Error &stopped, const PrinterOutput &output,
                int pageFd, std::ostream &log, std::ostream &errors) {
    if (!ended) {
        // The run broke off before the wizard reached an end, so the outcome is left unread: the
        // error gives both the message and the exit code.
        errors << noticeText(host::visibleText(stopped.message), STDERR_FILENO);
        return exitCodeFor(stopped.kind);
    }
    switch (outcome.status) {
        case STATUS_FINISH:
            log << _("Finished.") << "\n";
            return kExitFinished;
        case STATUS_CANCEL:
            // Both names come from the outcome: the last command handed over from is the one
            // finished, and endCommand is the one declined. The exit code is that of a finished
            // run, not of a cancelled one.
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
            // Only the message differs here; both cases count as cancelled for the exit code.
            if (outcome.horizontalsWithheld) {
                log << _("Ended before the horizontal alignments: they need the printer's own sheet data.") << "\n";
            } else {
                log << _("Cancelled.") << "\n";
            }
            return kExitCancelled;
        default: {
            Error failure;
            // Called for the error it fills in, which supplies the message and the exit code for
            // every status other than finish and cancel.
            host::endedAsMeant(outcome, output, &failure);
            // Only a printer error gets the addition that the command was stopped; other kinds are
            // shown in their own words.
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
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold. Spaces turn into dashes as well as underscores, so the name is a
    // single word.
    for (char &c : name)
        c = c == '_' || c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// True means that the answers fit the wizard. On false the reason is in errors and *exitCode is
// set; on true *exitCode is left alone.
bool rehearseScript(host::RunEngine &engine, CommandHandler &start, const RunSettings &settings, std::ostream &errors,
                    int *exitCode) {
    ScriptChooser rehearsal(settings.answers, settings.defaults);
    ScriptPresenter presenter(rehearsal);
    Outcome rehearsed;
    Error error;
    if (!engine.rehearse(start, presenter, &rehearsed, &error)) {
        // Covers answers that match nothing on their page and answers that run out, as
        // ScriptChooser reports both through this error.
        errors << "vorl: " << host::visibleText(error.message) << "\n";
        *exitCode = exitCodeFor(error.kind);
        return false;
    }
    // Answers for the horizontal alignments a printer is not offered are not
    // left over: the same script serves the virtual printer.
    if (rehearsal.unused() > 0 && !rehearsed.horizontalsWithheld) {
        // Names the first answer not used: with 5 answers of which 3 were taken, unused() is 2 and
        // the index is 5 - 2 = 3, the fourth answer.
        errors << "vorl: "
               << host::format(
                      P_("%1$s answer left over after the wizard ended, from \"%2$s\" on",
                         "%1$s answers left over after the wizard ended, from \"%2$s\" on", rehearsal.unused()),
                      {std::to_string(rehearsal.unused()),
                       host::visibleText(settings.answers[settings.answers.size() - rehearsal.unused()])})
               << "\n";
        *exitCode = kExitUsage;
        return false;
    }
    return true;
}

int runWizard(Session &session, CommandHandler &start, host::RunEngine &engine, const RunSettings &settings,
              std::istream &input, std::ostream &log, FILE *logFile, std::ostream &errors) {
    // The engine must already have its output, since the pointer is followed without a test.
    PrinterOutput &output = *engine.output();
    LiveProgress live;
    JobLines lines(log);
    // Both progress views exist, but only the chosen one is passed on. The cast gives the two
    // sides of the conditional a common type.
    TerminalPresenter presenter(log, settings, settings.progress ? static_cast<host::ProgressView &>(live) : lines,
                                &output);
    Outcome outcome;
    Error stopped;
    bool ended = false;
    if (settings.interactive) {
        // Tries the line editor on the terminal first and falls back to plain reading from input
        // where that is not available.
        std::unique_ptr<LineReader> reader = openLineEditor(stdin, logFile);
        if (!reader) reader = openStreamReader(input, log);
        // The chooser needs the presenter to redraw a page, and the presenter needs the chooser
        // for the answers. That is why the answers are attached afterwards and not in the
        // presenter's constructor.
        PromptChooser chooser(*reader, log, presenter);
        presenter.answerWith(chooser, reader.get());
        // The reader and the chooser end with this block, so the presenter must not be asked for a
        // choice or a confirmation after it. Closing the record below uses neither.
        ended = engine.runWizard(start, presenter, &outcome, &stopped);
    } else {
        ScriptChooser chooser(settings.answers, settings.defaults);
        presenter.answerWith(chooser, nullptr);
        ended = engine.runWizard(start, presenter, &outcome, &stopped);
    }
    if (settings.record != nullptr) {
        settings.record->status = !ended ? "stopped" : jsonStatusName(outcome.status);
        // No further page follows the last click, so its record is closed here, with the status
        // the run ended with or "stopped" if it was broken off.
        presenter.close(settings.record->status);
    }
    Error closing;
    // Done whatever the outcome, and before anything is reported, because a failure here can
    // change both the message and the exit code.
    const bool closed = engine.finish(&closing);
    // A job that did not reach its output (a file not put in place) is a
    // failed run, whatever the plug-in said: no "Finished.".
    const bool lost = ended && !closed && !output.stoppedAtOnce();
    // A lost job skips finalReport altogether, so neither its messages nor its exit code
    // contradict the failure printed next.
    int code =
        lost ? kExitPrinter : finalReport(session, ended, outcome, stopped, output, settings.pageFd, log, errors);
    if (lost) {
        errors << noticeText(host::visibleText(closing.message), STDERR_FILENO);
        // --json says so as it says a stream that broke during the run.
        if (settings.record != nullptr) settings.record->status = jsonStatusName(STATUS_STREAM_ERROR);
    }
    if (const std::string advice = engine.report().advice; !advice.empty()) {
        log << terminalText("", host::visibleText(advice), settings.pageFd);
    }
    // A stop at once fails the output on purpose; the outcome already says so.
    if (!closed && !lost && code != kExitPrinter && !output.stoppedAtOnce()) {
        // Only a run that was broken off gets here, since one that ended with a failed closing
        // counts as lost above. The failure to close is told in addition to the reason for
        // stopping, and its exit code replaces the earlier one.
        errors << noticeText(host::visibleText(closing.message), STDERR_FILENO);
        code = kExitPrinter;
    }
    // The other roles get no such line. The number of writes also picks the singular or plural
    // wording.
    if (engine.role() == host::OutputRole::printer || engine.role() == host::OutputRole::file) {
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
