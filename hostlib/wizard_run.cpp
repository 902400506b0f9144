#include "wizard_run.h"

#include <memory>
#include <string>

#include "printer_output.h"
#include "status_names.h"

namespace vorl::host {

namespace {

// The bytes of each perform call are counted on their way to the output.
VorlWriteCallback forwardTo = nullptr;
uint64_t counted = 0;

int32_t countingWrite(const uint8_t *bytes, int32_t length) {
    const int32_t written = forwardTo != nullptr ? forwardTo(bytes, length) : -1;
    if (written > 0) counted += static_cast<uint64_t>(written);
    return written;
}

// Remembers what each page held before the rehearsal wrote into it.
class SnapshotObserver : public Observer {
public:
    void beforeChoice(Parameter &page) override { snapshot_.save(page); }

private:
    ChoiceSnapshot snapshot_;
};

}  // namespace

Outcome driveWizard(Session &session, CommandHandler &start, Chooser &chooser, Observer &observer,
                    VorlWriteCallback write) {
    PageAt at{&start, start.parameter, 1};
    Outcome outcome;
    for (int pages = 1;; ++pages) {
        if (pages > kMaxWizardPages) {
            outcome.error = Error{ErrorKind::usage, "stopped after " + std::to_string(kMaxWizardPages) +
                                                        " pages: the choices go round in a loop"};
            return outcome;
        }
        observer.page(at);
        Error error;
        const std::optional<Choice> choice = chooser.choose(at, &error);
        if (!choice) {
            outcome.error = std::move(error);
            return outcome;
        }
        observer.beforeChoice(*at.page);
        applyChoice(*at.page, *choice);
        observer.chose(at, *choice);
        int32_t status = STATUS_NONE;
        forwardTo = write;
        counted = 0;
        Parameter *next = session.plugin().performCommand(countingWrite, at.page, &status);
        outcome.jobBytes.push_back(counted);
        finishProgress();
        if (next != nullptr) {
            at = {at.command, next, at.step + 1};
            continue;
        }
        const int32_t handOverTo = handOverCommand(status);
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

Outcome rehearseWizard(Session &session, CommandHandler &start, Chooser &chooser) {
    const std::unique_ptr<PrinterOutput> nowhere = openNullOutput();
    Outcome rehearsed;
    {
        SnapshotObserver snapshot;
        rehearsed = driveWizard(session, start, chooser, snapshot, installOutput(nowhere.get(), nullptr));
    }
    installOutput(nullptr, nullptr);
    return rehearsed;
}

}  // namespace vorl::host
