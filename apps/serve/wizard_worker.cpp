#include "wizard_worker.h"

#include "answers.h"

namespace vorl::serve {

namespace {

// Far beyond any walk a person clicks through.
constexpr int kMaxPages = 500;

// Counts what the printer takes for the progress bar.
class CountingOutput : public PrinterOutput {
public:
    CountingOutput(PrinterOutput &inner, RunState &state) : PrinterOutput(inner.name()), inner_(inner), state_(state) {}
    int32_t write(const uint8_t *bytes, int32_t length) override {
        const int32_t taken = inner_.write(bytes, length);
        if (taken > 0) state_.delivered(static_cast<uint64_t>(taken));
        return taken;
    }

private:
    PrinterOutput &inner_;
    RunState &state_;
};

std::string reached(const PrinterOutput &output) {
    return std::to_string(output.delivered()) + " bytes reached " + output.name() + ".";
}

// The bytes a click will send, from the same click performed against a
// printer that drops everything (the plug-in reads nothing but the page
// records, which the click does not change).
uint64_t rehearse(Session &session, Parameter &page) {
    const std::unique_ptr<PrinterOutput> nowhere = openNullOutput();
    int32_t status = STATUS_NONE;
    session.plugin().performCommand(installOutput(nowhere.get(), false), &page, &status);
    return nowhere->delivered();
}

EndReport walk(Session &session, CommandHandler &start, PrinterOutput &output, const WorkerSetup &setup,
               RunState &state) {
    CountingOutput counting(output, state);
    CommandHandler *command = &start;
    Parameter *page = start.parameter;
    int step = 1;
    for (int pages = 1; pages <= kMaxPages; ++pages) {
        std::string reason;
        const std::optional<Answer> answer = state.awaitAnswer(viewPage(*command, *page, step, setup.images), &reason);
        if (!answer) return {command->name, "Stopped.", reason + " " + reached(output), false};
        applyChoice(*page, Choice{answer->button, answer->radio, answer->pickers});
        state.jobStarted(rehearse(session, *page));
        int32_t status = STATUS_NONE;
        Parameter *next = session.plugin().performCommand(installOutput(&counting, false), page, &status);
        installOutput(nullptr, false);
        state.jobEnded();
        if (next != nullptr) {
            page = next;
            ++step;
            continue;
        }
        const int32_t other = status == STATUS_NOZZLE_CHECK ? 1 : status == STATUS_HEAD_CLEANING ? 2 : 0;
        if (CommandHandler *handOver = other != 0 ? session.byId(other) : nullptr) {
            command = handOver;
            page = handOver->parameter;
            step = 1;
            continue;
        }
        switch (status) {
            case STATUS_FINISH:
                return {command->name, "Finished.", reached(output), false};
            case STATUS_CANCEL:
                return {command->name, "Cancelled.", reached(output), false};
            case STATUS_STREAM_ERROR: {
                const std::string failure = output.failure();
                return {command->name, "The printer did not take the job.",
                        (failure.empty() ? reached(output) : failure + ".") + " The command was stopped.", true};
            }
            default:
                return {command->name, "The plug-in ended the command.",
                        "It reported status " + std::to_string(status) + " and no page. " + reached(output), true};
        }
    }
    return {command->name, "Stopped.", "The choices went round in a loop. " + reached(output), true};
}

}  // namespace

void runWorker(const WorkerSetup &setup, RunState &state) {
    while (const std::optional<int32_t> id = state.nextStart()) {
        CommandHandler *command = setup.session->byId(*id);
        host::Error error;
        std::unique_ptr<PrinterOutput> output = command != nullptr ? setup.openOutput(*command, &error) : nullptr;
        if (command == nullptr || !output) {
            state.ended({command != nullptr ? command->name : "vorl", "Nothing was sent.", error.message, true});
            continue;
        }
        EndReport report = walk(*setup.session, *command, *output, setup, state);
        if (!output->finish()) {
            report.failed = true;
            report.detail += " " + output->failure();
        }
        if (const std::string summary = output->report(); !summary.empty()) report.detail += "\n" + summary;
        state.ended(std::move(report));
    }
}

}  // namespace vorl::serve
