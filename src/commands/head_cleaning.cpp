/*
 * Runs a two-page cleaning wizard: the first page takes a choice of inks and sends the cleaning
 * job, the second offers a nozzle check or the end. Both perform functions pass a constant table
 * to performButton, which checks the radio choice before the job is sent. The job reads its mode
 * from the chosen radio record, not from the position in the list.
 */
#include "commands/head_cleaning.h"

#include "commands/page_action.h"
#include "printer/encoders.h"
#include "commands/status.h"
#include "commands/texts.h"

namespace vorl::plugin {

Button headCleaningButton[2] = {
    {text::cancel, &Status[STATUS_CANCEL]},
    {text::start, &Status[STATUS_CONTINUE]},
};

// Neither button sends anything or leads to another page here; the reported status alone tells the
// caller which one was clicked.
Button headCleaningButton2[2] = {
    {text::printNozzleCheckPattern, &Status[STATUS_NOZZLE_CHECK]},
    {text::finish, &Status[STATUS_FINISH]},
};

// The value is the cleaning mode sent to the printer: list order is not mode order.
RadioButton headCleaningRadioButton[3] = {
    {text::allColors, 0, 0},
    {text::allExceptBlack, 2, 0},
    {text::blackOnly, 1, 0},
};

// Starting index 0 is Cancel, so performing the page untouched sends nothing.
Parameter headCleaningInitParameter = {
    .message = text::headCleaningPage1,
    .pickerCount = 0,
    .pickers = nullptr,
    .buttonCount = countOf(headCleaningButton),
    .buttons = headCleaningButton,
    .selectedButton = 0,
    .bitmapCount = 0,
    .bitmaps = nullptr,
    .perform = performHeadCleaning,
    .radioButtonCount = countOf(headCleaningRadioButton),
    .radioButtons = headCleaningRadioButton,
    .selectedRadioButton = 0,
    .reserved = 0,
};

Parameter headCleaningParameter2 = {
    .message = text::headCleaningPage2,
    .pickerCount = 0,
    .pickers = nullptr,
    .buttonCount = countOf(headCleaningButton2),
    .buttons = headCleaningButton2,
    .selectedButton = 0,
    .bitmapCount = 0,
    .bitmaps = nullptr,
    .perform = performHeadCleaning2,
    .radioButtonCount = 0,
    .radioButtons = nullptr,
    .selectedRadioButton = 0,
    .reserved = 0,
};

// Radio labels are registered like button labels; their mode values are not text and stay out of
// this list.
constexpr LocalizedText kHeadCleaningTexts[] = {
    {&headCleaningInitParameter.message, text::headCleaningPage1},
    {&headCleaningButton[0].label, text::cancel},
    {&headCleaningButton[1].label, text::start},
    {&headCleaningRadioButton[0].label, text::allColors},
    {&headCleaningRadioButton[1].label, text::allExceptBlack},
    {&headCleaningRadioButton[2].label, text::blackOnly},
    {&headCleaningParameter2.message, text::headCleaningPage2},
    {&headCleaningButton2[0].label, text::printNozzleCheckPattern},
    {&headCleaningButton2[1].label, text::finish},
};
constinit const TextList headCleaningTexts = kHeadCleaningTexts;

namespace {

// Guards the array access in sendCleaningJob: with three choices, indexes 0 to 2 pass, while -1
// and 3 lead to STATUS_CANCEL.
bool acceptsRadioChoice(const Parameter &page) {
    return page.radioButtons != nullptr && page.selectedRadioButton >= 0 &&
           page.selectedRadioButton < page.radioButtonCount;
}

// Choosing index 1, All except Black, sends mode 2; index 2, Black Only, sends mode 1.
void sendCleaningJob(Parameter &page) {
    // The mode is taken before anything is sent.
    const auto mode = static_cast<uint8_t>(page.radioButtons[page.selectedRadioButton].value);
    // The calls form two remote blocks, each closed by cmdEndRemote. The first carries the
    // cleaning command, the second, after two more resets, only the job end.
    cmdMagicString();
    cmdResetPrinter();
    cmdResetPrinter();
    cmdStartRemote();
    cmdTimeStamp();
    cmdHeadCleaning(mode);
    cmdEndRemote();
    cmdResetPrinter();
    cmdResetPrinter();
    cmdStartRemote();
    cmdJobEnd();
    cmdEndRemote();
}

constexpr ButtonAction kPage1Actions[] = {
    {nullptr, nullptr, nullptr},                                     // Cancel
    {acceptsRadioChoice, sendCleaningJob, &headCleaningParameter2},  // Start
};
constexpr ButtonAction kPage2Actions[] = {
    {nullptr, nullptr, nullptr},  // Print Nozzle Check Pattern
    {nullptr, nullptr, nullptr},  // Finish
};

// Keeps one action row per button, since performButton cancels on an index without a row.
static_assert(std::size(kPage1Actions) == std::size(headCleaningButton));
static_assert(std::size(kPage2Actions) == std::size(headCleaningButton2));

}  // namespace

Parameter *performHeadCleaning(Parameter *page, int32_t *status) { return performButton(page, status, kPage1Actions); }

Parameter *performHeadCleaning2(Parameter *page, int32_t *status) { return performButton(page, status, kPage2Actions); }

}  // namespace vorl::plugin
