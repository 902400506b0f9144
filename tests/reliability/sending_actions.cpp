/*
 * Pairs each printing button with its outcome and works out the bytes its job must send. A test
 * takes a row from the table, performs its button on its page, and compares the printer's writes
 * with what expectedWrites builds from the row's job. The expected bytes follow the page records
 * as they stand at the call, so choices must be made before it.
 */
#include "tests/reliability/sending_actions.h"

namespace vorl::test::reliability {

namespace {

// Buttons 0 and 2 of a reading page send the same setting: 0 goes back to the print page, 2 goes
// on. The last row ends the wizard, so it has no next page and another status.
constexpr SendingAction kSendingActions[] = {
    {"NozzleCheckPrint", kNozzle1, 1, kNozzle2, STATUS_CONTINUE, Job::NozzleCheck},
    {"HeadCleaningStart", kCleaning1, 1, kCleaning2, STATUS_CONTINUE, Job::HeadCleaning},
    {"VerticalSheetPrint", kAlign2, 2, kAlign3, STATUS_CONTINUE, Job::VerticalSheet},
    {"BiDRealignment", kAlign3, 0, kAlign2, STATUS_CONTINUE, Job::BiDSetting},
    {"BiDNext", kAlign3, 2, kAlign4, STATUS_CONTINUE, Job::BiDSetting},
    {"BlackSheetPrint", kAlign4, 2, kAlign5, STATUS_CONTINUE, Job::BlackSheet},
    {"BlackRealignment", kAlign5, 0, kAlign4, STATUS_CONTINUE, Job::BlackSetting},
    {"BlackNext", kAlign5, 2, kAlign6, STATUS_CONTINUE, Job::BlackSetting},
    {"ColorSheetPrint", kAlign6, 1, kAlign7, STATUS_CONTINUE, Job::ColorSheet},
    {"ColorRealignment", kAlign7, 0, kAlign6, STATUS_CONTINUE, Job::ColorSetting},
    {"ColorFinish", kAlign7, 2, kNoPage, STATUS_FINISH, Job::ColorSetting},
};

}  // namespace

std::span<const SendingAction> sendingActions() { return kSendingActions; }

vorl::test::expected::Writes expectedWrites(const Session &session, Job job, int32_t pieceSize) {
    const LocalTime &now = vorl::test::host().clock.now;
    const Parameter *cleaning = session.page(kCleaning1);
    const Picker *bid = session.page(kAlign3)->pickers;
    const int32_t colorBlack = session.page(kAlign5)->pickers[0].value;
    switch (job) {
        case Job::NozzleCheck:
            return vorl::test::expected::nozzleCheckJob(now);
        case Job::HeadCleaning:
            // selectedRadioButton is an index; the job carries the value stored with that button.
            return vorl::test::expected::headCleaningJob(
                now, static_cast<uint8_t>(cleaning->radioButtons[cleaning->selectedRadioButton].value));
        case Job::VerticalSheet:
            return vorl::test::expected::verticalSheet(now);
        case Job::BlackSheet:
            return vorl::test::expected::horizontalSheet(
                now, vorl::test::expected::filePieces(session.blackSheet(), pieceSize));
        case Job::ColorSheet:
            return vorl::test::expected::horizontalSheet(
                now, vorl::test::expected::filePieces(session.colorSheet(), pieceSize));
        case Job::BiDSetting:
            return vorl::test::expected::bidSetting(
                {bid[0].value, bid[1].value, bid[2].value, bid[3].value, bid[4].value});
        case Job::BlackSetting:
            return vorl::test::expected::blackSetting(colorBlack);
        case Job::ColorSetting:
            // The color setting also takes the picker of kAlign5, so a change there alters both
            // settings.
            return vorl::test::expected::colorSetting(colorBlack);
    }
    // Reached only by a value outside the enum, since each job returns above.
    return {};
}

}  // namespace vorl::test::reliability
