#include "apps/serve/wizard_worker.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "hostlib/choice.h"
#include "hostlib/wizard_run.h"

namespace vorl::serve {

namespace {

using host::PrinterOutput;

// Counts what the printer takes for the progress bar.
class CountingOutput : public PrinterOutput {
public:
    CountingOutput(PrinterOutput &inner, RunState &state)
        : PrinterOutput(inner.name(), inner.kind()), inner_(inner), state_(state) {}
    int32_t write(const uint8_t *bytes, int32_t length) override {
        const int32_t taken = inner_.write(bytes, length);
        if (taken > 0) state_.delivered(static_cast<uint64_t>(taken));
        return taken;
    }
    // The driver flushes and ends each job on the output it was given.
    bool flush() override { return inner_.flush(); }
    void performed() override { inner_.performed(); }
    std::string failure() const override { return inner_.failure(); }

private:
    PrinterOutput &inner_;
    RunState &state_;
};

// Drops everything, noting whether the stand-in sheet data went by (it
// begins with the marker, and each piece of a sheet file is one write).
class StandInDetector : public PrinterOutput {
public:
    StandInDetector() : PrinterOutput("nowhere") {}
    int32_t write(const uint8_t *bytes, int32_t length) override {
        const std::string_view piece(reinterpret_cast<const char *>(bytes), static_cast<size_t>(length));
        if (piece.find(" SHEET DATA - stand-in") != std::string_view::npos) seen = true;
        return length;
    }
    bool seen = false;
};

// The buttons of the page whose click would send stand-in sheet data: each
// click performed against the detector, the page put back after.
std::vector<bool> standInButtons(host::Session &session, Parameter &page) {
    std::vector<bool> blocked(static_cast<size_t>(std::max(page.buttonCount, 0)), false);
    for (int32_t i = 0; i < page.buttonCount; ++i) {
        host::ChoiceSnapshot snapshot;
        snapshot.save(page);
        page.selectedButton = i;
        StandInDetector detector;
        int32_t status = STATUS_NONE;
        session.plugin().performCommand(host::installOutput(&detector, nullptr), &page, &status);
        blocked[static_cast<size_t>(i)] = detector.seen;
    }
    return blocked;
}

// Each page goes to the browser; its answer is the choice. Before the
// driver performs it, the same click is performed once against a printer
// that drops everything, for the job's total (the plug-in reads nothing but
// the page records, which a click does not change).
class BrowserChooser : public host::Chooser {
public:
    BrowserChooser(host::Session &session, const WorkerSetup &setup, RunState &state, CountingOutput &output)
        : session_(session), setup_(setup), state_(state), output_(output) {}

    std::optional<host::Choice> choose(const host::PageAt &at, host::Error *error) override {
        PageView view = viewPage(*at.command, *at.page, at.step, setup_.images);
        if (setup_.standIn != StandInGuard::none) {
            std::vector<bool> standIn = standInButtons(session_, *at.page);
            host::installOutput(&output_, nullptr);
            if (std::find(standIn.begin(), standIn.end(), true) != standIn.end()) {
                view.notice = setup_.standInNotice;
                if (setup_.standIn == StandInGuard::block) view.blocked = std::move(standIn);
            }
        }
        std::string reason;
        const std::optional<Answer> answer = state_.awaitAnswer(std::move(view), &reason);
        if (!answer) {
            host::fail(error, host::ErrorKind::cancelled, reason);
            return std::nullopt;
        }
        const host::Choice choice{answer->button, answer->radio, answer->pickers};
        host::applyChoice(*at.page, choice);
        const std::unique_ptr<PrinterOutput> nowhere = host::openNullOutput();
        int32_t status = STATUS_NONE;
        session_.plugin().performCommand(host::installOutput(nowhere.get(), nullptr), at.page, &status);
        host::installOutput(&output_, nullptr);
        state_.jobStarted(nowhere->delivered());
        return choice;
    }

private:
    host::Session &session_;
    const WorkerSetup &setup_;
    RunState &state_;
    CountingOutput &output_;
};

std::string reached(const PrinterOutput &output) {
    return std::to_string(output.delivered()) + " bytes reached " + output.name() + ".";
}

EndReport report(const CommandHandler &start, const host::Outcome &outcome, const PrinterOutput &output) {
    const std::string name = start.name;
    if (outcome.error) {
        const bool asked = outcome.error->kind == host::ErrorKind::cancelled;
        return {name,
                asked ? "Stopped." : "Stopped by the program.",
                outcome.error->message + " " + reached(output),
                !asked,
                {}};
    }
    switch (outcome.status) {
        case STATUS_FINISH:
            return {name, "Finished.", reached(output), false, {}};
        case STATUS_CANCEL:
            return {name, "Cancelled.", reached(output), false, {}};
        case STATUS_STREAM_ERROR: {
            const std::string failure = output.failure();
            return {name,
                    "The printer did not take the job.",
                    (failure.empty() ? reached(output) : failure + ".") + " The command was stopped.",
                    true,
                    {}};
        }
        default:
            return {name,
                    "The plug-in ended the command.",
                    "It reported status " + std::to_string(outcome.status) + " and no page. " + reached(output),
                    true,
                    {}};
    }
}

// The driver's notices, kept for the end page.
class NoticeObserver : public host::Observer {
public:
    void notice(const std::string &line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

// "skipping the black ..." -> "Skipping the black ....".
std::string sentence(std::string line) {
    if (!line.empty() && line[0] >= 'a' && line[0] <= 'z') line[0] = static_cast<char>(line[0] - 'a' + 'A');
    if (!line.empty() && line.back() != '.') line += '.';
    return line;
}

}  // namespace

void runWorker(const WorkerSetup &setup, RunState &state) {
    while (const std::optional<int32_t> id = state.nextStart()) {
        CommandHandler *command = setup.session->byId(*id);
        host::Error error;
        std::unique_ptr<PrinterOutput> output = command != nullptr ? setup.openOutput(*command, &error) : nullptr;
        if (command == nullptr || !output) {
            state.ended({command != nullptr ? command->name : "vorl", "Nothing was sent.", error.message, true, {}});
            continue;
        }
        CountingOutput counting(*output, state);
        BrowserChooser chooser(*setup.session, setup, state, counting);
        NoticeObserver observer;
        const host::Outcome outcome = host::driveWizard(*setup.session, *command, chooser, observer,
                                                        host::installOutput(&counting, nullptr), output->kind());
        host::installOutput(nullptr, nullptr);
        EndReport end = report(*command, outcome, *output);
        // Why the driver chose for the person (the stand-in sheet data on a printer).
        for (const std::string &line : observer.lines) end.detail += " " + sentence(line);
        if (!output->finish()) {
            end.failed = true;
            end.detail += " " + output->failure();
        }
        end.summary = output->report();
        while (!end.summary.empty() && end.summary.back() == '\n') end.summary.pop_back();
        state.ended(std::move(end));
    }
}

}  // namespace vorl::serve
