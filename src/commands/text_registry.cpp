#include "text_registry.h"

#include "command_table.h"
#include "head_alignment.h"
#include "head_cleaning.h"
#include "nozzle_check.h"
#include "texts.h"

namespace vorl {

namespace {

constexpr LocalizedText kTexts[] = {
    {&CommandHandler[0].name, text::nozzleCheck},
    {&CommandHandler[1].name, text::headCleaning},
    {&CommandHandler[2].name, text::headAlignment},

    {&nozzleCheckInitParameter.message, text::nozzleCheckPage1},
    {&nozzleCheckButton[0].label, text::cancel},
    {&nozzleCheckButton[1].label, text::print},
    {&nozzleCheckParameter2.message, text::nozzleCheckPage2},
    {&nozzleCheckButton2[0].label, text::clean},
    {&nozzleCheckButton2[1].label, text::finish},
    {&nozzleCheckBMP[0].label, text::good},
    {&nozzleCheckBMP[1].label, text::cleaningNeeded},

    {&headCleaningInitParameter.message, text::headCleaningPage1},
    {&headCleaningButton[0].label, text::cancel},
    {&headCleaningButton[1].label, text::start},
    {&headCleaningRadioButton[0].label, text::allColors},
    {&headCleaningRadioButton[1].label, text::allExceptBlack},
    {&headCleaningRadioButton[2].label, text::blackOnly},
    {&headCleaningParameter2.message, text::headCleaningPage2},
    {&headCleaningButton2[0].label, text::printNozzleCheckPattern},
    {&headCleaningButton2[1].label, text::finish},

    {&headAlignmentInitParameter.message, text::headAlignmentPage1},
    {&headAlignmentButton1[0].label, text::cancel},
    {&headAlignmentButton1[1].label, text::next},
    {&headAlignmentParameter2.message, text::headAlignmentPage2},
    {&headAlignmentButton2[0].label, text::cancel},
    {&headAlignmentButton2[1].label, text::skip},
    {&headAlignmentButton2[2].label, text::print},
    {&headAlignmentParameter3.message, text::headAlignmentPage3},
    {&headAlignmentPickerBiD[0].label, text::set1},
    {&headAlignmentPickerBiD[1].label, text::set2},
    {&headAlignmentPickerBiD[2].label, text::set3},
    {&headAlignmentPickerBiD[3].label, text::set4},
    {&headAlignmentPickerBiD[4].label, text::set5},
    {&headAlignmentButton3[0].label, text::realignment},
    {&headAlignmentButton3[1].label, text::cancel},
    {&headAlignmentButton3[2].label, text::next},
    {&headAlignmentParameter4.message, text::headAlignmentPage4},
    {&headAlignmentButton4[0].label, text::cancel},
    {&headAlignmentButton4[1].label, text::skip},
    {&headAlignmentButton4[2].label, text::print},
    {&headAlignmentParameter5.message, text::headAlignmentPage5},
    {&headAlignmentPickerColorBlack[0].label, text::set1},
    {&headAlignmentButton5[0].label, text::realignment},
    {&headAlignmentButton5[1].label, text::cancel},
    {&headAlignmentButton5[2].label, text::next},
    {&headAlignmentParameter6.message, text::headAlignmentPage6},
    {&headAlignmentButton6[0].label, text::cancel},
    {&headAlignmentButton6[1].label, text::print},
    {&headAlignmentParameter7.message, text::headAlignmentPage7},
    {&headAlignmentButton7[0].label, text::realignment},
    {&headAlignmentButton7[1].label, text::cancel},
    {&headAlignmentButton7[2].label, text::finish},
};

}  // namespace

std::span<const LocalizedText> localizedTexts() { return kTexts; }

}  // namespace vorl
