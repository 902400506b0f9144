/*
 * Builds a chain of pages that print an alignment sheet, read the user's picks and store them, in
 * three stages. Each page record points at its buttons and at a perform function, which hands a
 * constant table to performButton; the row at the clicked button's index decides what is checked,
 * sent and shown next. Print leads from a sheet page to its reading page, Realignment goes back to
 * the sheet page, and Next or Skip moves on to the following stage. Buttons, action tables and
 * text lists describe the same controls separately, so they have to change together.
 */
#include "commands/head_alignment.h"

#include "commands/alignment_sheets.h"
#include "core/context.h"
#include "commands/page_action.h"
#include "commands/status.h"
#include "commands/texts.h"

namespace vorl::plugin {

// The position in this array is the row number in the matching action table: index 1 is Next and
// runs kPage1[1]. performButton copies the status behind the pointer once that row has run.
Button headAlignmentButton1[2] = {
    {text::cancel, &Status[STATUS_CANCEL]},
    {text::next, &Status[STATUS_CONTINUE]},
};
Button headAlignmentButton2[3] = {
    {text::cancel, &Status[STATUS_CANCEL]},
    {text::skip, &Status[STATUS_CONTINUE]},
    {text::print, &Status[STATUS_CONTINUE]},
};
Button headAlignmentButton3[3] = {
    {text::realignment, &Status[STATUS_CONTINUE]},
    {text::cancel, &Status[STATUS_CANCEL]},
    {text::next, &Status[STATUS_CONTINUE]},
};
Button headAlignmentButton4[3] = {
    {text::cancel, &Status[STATUS_CANCEL]},
    {text::skip, &Status[STATUS_CONTINUE]},
    {text::print, &Status[STATUS_CONTINUE]},
};
Button headAlignmentButton5[3] = {
    {text::realignment, &Status[STATUS_CONTINUE]},
    {text::cancel, &Status[STATUS_CANCEL]},
    {text::next, &Status[STATUS_CONTINUE]},
};
Button headAlignmentButton6[2] = {
    {text::cancel, &Status[STATUS_CANCEL]},
    {text::print, &Status[STATUS_CONTINUE]},
};
// Finish carries STATUS_FINISH instead of STATUS_CONTINUE because its action row has no next page.
Button headAlignmentButton7[3] = {
    {text::realignment, &Status[STATUS_CONTINUE]},
    {text::cancel, &Status[STATUS_CANCEL]},
    {text::finish, &Status[STATUS_FINISH]},
};

Picker headAlignmentPickerBiD[5] = {
    {text::set1, 7, 4, 4}, {text::set2, 7, 4, 4}, {text::set3, 7, 4, 4}, {text::set4, 7, 4, 4}, {text::set5, 7, 4, 4},
};
// Reusing this array for color cannot overwrite a pending black pick, because performButton runs
// writeBlack before it returns the page that follows.
Picker headAlignmentPickerColorBlack[1] = {{text::set1, 7, 4, 4}};

// writeBiD passes on only the array pointer, without a length, so the array must hold as many
// pickers as acceptsBiDPickers checks.
static_assert(std::size(headAlignmentPickerBiD) == kBiDPickerCount);

namespace {

// A page of this wizard: no images and no radio buttons.
constexpr Parameter page(const char *message, Picker *pickers, int32_t pickerCount, Button *buttons,
                         int32_t buttonCount, int32_t selectedButton, VorlPerform perform) {
    // selectedButton given here is just the starting index; performButton runs whatever index the
    // record holds when it is called.
    return Parameter{
        .message = message,
        .pickerCount = pickerCount,
        .pickers = pickers,
        .buttonCount = buttonCount,
        .buttons = buttons,
        .selectedButton = selectedButton,
        .bitmapCount = 0,
        .bitmaps = nullptr,
        .perform = perform,
        .radioButtonCount = 0,
        .radioButtons = nullptr,
        .selectedRadioButton = 0,
        .reserved = 0,
    };
}

}  // namespace

// constinit rejects the build unless the record can be filled at compile time, so no dynamic
// initializer elsewhere can find it half set up. Starting index 1 is Next.
constinit Parameter headAlignmentInitParameter = page(text::headAlignmentPage1, nullptr, 0, headAlignmentButton1,
                                                      countOf(headAlignmentButton1), 1, performHeadAlignment1);
constinit Parameter headAlignmentParameter2 = page(text::headAlignmentPage2, nullptr, 0, headAlignmentButton2,
                                                   countOf(headAlignmentButton2), 2, performHeadAlignment2);
constinit Parameter headAlignmentParameter3 =
    page(text::headAlignmentPage3, headAlignmentPickerBiD, countOf(headAlignmentPickerBiD), headAlignmentButton3,
         countOf(headAlignmentButton3), 2, performHeadAlignment3);
constinit Parameter headAlignmentParameter4 = page(text::headAlignmentPage4, nullptr, 0, headAlignmentButton4,
                                                   countOf(headAlignmentButton4), 2, performHeadAlignment4);
constinit Parameter headAlignmentParameter5 =
    page(text::headAlignmentPage5, headAlignmentPickerColorBlack, countOf(headAlignmentPickerColorBlack),
         headAlignmentButton5, countOf(headAlignmentButton5), 2, performHeadAlignment5);
// This page has two buttons, so the starting index for Print is 1; the 2 used on page 4 would lie
// outside the array and performButton would cancel.
constinit Parameter headAlignmentParameter6 = page(text::headAlignmentPage6, nullptr, 0, headAlignmentButton6,
                                                   countOf(headAlignmentButton6), 1, performHeadAlignment6);
constinit Parameter headAlignmentParameter7 =
    page(text::headAlignmentPage7, headAlignmentPickerColorBlack, countOf(headAlignmentPickerColorBlack),
         headAlignmentButton7, countOf(headAlignmentButton7), 2, performHeadAlignment7);

// Pairs the address of each text field with the text its record starts out with. The picker shared
// by pages 5 and 7 is listed once, under page 5. A field left out would stay untranslated, because
// localizeMessage ignores addresses it does not find.
constexpr LocalizedText kHeadAlignmentTexts[] = {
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
// The span stores only a pointer and a length, so the array behind it must live as long as the
// program does.
constinit const TextList headAlignmentTexts = kHeadAlignmentTexts;

namespace {

// Every picker value a writer will read lies in 1..7.
bool acceptsPickers(const Parameter &page, int32_t needed) {
    // Surplus pickers are allowed but not checked. With needed 5 and the values 4, 4, 7, 1, 8, the
    // loop refuses at the fifth; performButton then reports STATUS_CANCEL and nothing is written.
    if (page.pickers == nullptr || page.pickerCount < needed) return false;
    for (int32_t i = 0; i < needed; ++i) {
        if (!pickerValueValid(page.pickers[i].value)) return false;
    }
    return true;
}
bool acceptsBiDPickers(const Parameter &page) { return acceptsPickers(page, kBiDPickerCount); }
bool acceptsOnePicker(const Parameter &page) { return acceptsPickers(page, 1); }

// The sheet depends on no choice made on the page; the unnamed parameter is there to fit
// ButtonAction::send.
void printVerticalSheet(Parameter &) { printHeadAlignmentCheckSheetBiD(); }
// The slot is read at the moment of the click.
void printBlackSheet(Parameter &) { printHeadAlignmentCheckSheetPFBlackColor(slotPath(kSlotSheetBlack)); }
// Black and color go through the same print function and differ only in the slot that supplies the
// sheet's path.
void printColorSheet(Parameter &) { printHeadAlignmentCheckSheetPFBlackColor(slotPath(kSlotSheetColor)); }
// The three writers rely on the accepts function in the same table row, which performButton calls
// first. A row that uses a writer without its check would pass on unverified picks.
void writeBiD(Parameter &page) { commitHeadAlignmentSettingBiD(page.pickers); }
void writeBlack(Parameter &page) { commitHeadAlignmentSettingBlack(page.pickers); }
void writeColor(Parameter &page) { commitHeadAlignmentSettingColor(page.pickers); }

// With no check, job or next page, performButton just reports the button's own status, which is
// STATUS_CANCEL wherever this row is used.
constexpr ButtonAction kNone{nullptr, nullptr, nullptr};

constexpr ButtonAction kPage1[] = {
    kNone,                                         // Cancel
    {nullptr, nullptr, &headAlignmentParameter2},  // Next >
};
// Skip jumps to page 4 and so passes over the reading page too, leaving the vertical setting
// uncommitted.
constexpr ButtonAction kPage2[] = {
    kNone,                                                    // Cancel
    {nullptr, nullptr, &headAlignmentParameter4},             // Skip >>
    {nullptr, printVerticalSheet, &headAlignmentParameter3},  // Print
};
// Both Realignment and Next commit the picks; they differ only in the page that follows. Cancel
// drops them.
constexpr ButtonAction kPage3[] = {
    {acceptsBiDPickers, writeBiD, &headAlignmentParameter2},  // Realignment
    kNone,                                                    // Cancel
    {acceptsBiDPickers, writeBiD, &headAlignmentParameter4},  // Next >
};
constexpr ButtonAction kPage4[] = {
    kNone,                                                 // Cancel
    {nullptr, nullptr, &headAlignmentParameter6},          // Skip >>
    {nullptr, printBlackSheet, &headAlignmentParameter5},  // Print
};
constexpr ButtonAction kPage5[] = {
    {acceptsOnePicker, writeBlack, &headAlignmentParameter4},  // Realignment
    kNone,                                                     // Cancel
    {acceptsOnePicker, writeBlack, &headAlignmentParameter6},  // Next >
};
// Reached from Skip on page 4 as well as from Next on page 5, so a black setting may or may not
// have been committed by now.
constexpr ButtonAction kPage6[] = {
    kNone,                                                 // Cancel
    {nullptr, printColorSheet, &headAlignmentParameter7},  // Print
};
// Finish commits the color pick first and then returns null, which ends the wizard with
// STATUS_FINISH.
constexpr ButtonAction kPage7[] = {
    {acceptsOnePicker, writeColor, &headAlignmentParameter6},  // Realignment
    kNone,                                                     // Cancel
    {acceptsOnePicker, writeColor, nullptr},                   // Finish
};

// performButton answers an index past the end of the table with a cancel, so a missing row would
// go unnoticed at run time. These checks compare counts only; the order of rows and buttons must
// be matched by hand.
static_assert(std::size(kPage1) == std::size(headAlignmentButton1));
static_assert(std::size(kPage2) == std::size(headAlignmentButton2));
static_assert(std::size(kPage3) == std::size(headAlignmentButton3));
static_assert(std::size(kPage4) == std::size(headAlignmentButton4));
static_assert(std::size(kPage5) == std::size(headAlignmentButton5));
static_assert(std::size(kPage6) == std::size(headAlignmentButton6));
static_assert(std::size(kPage7) == std::size(headAlignmentButton7));

}  // namespace

// The page records refer to these functions and the tables refer back to the records; the header's
// declarations make that cycle possible.
Parameter *performHeadAlignment1(Parameter *p, int32_t *status) { return performButton(p, status, kPage1); }
Parameter *performHeadAlignment2(Parameter *p, int32_t *status) { return performButton(p, status, kPage2); }
Parameter *performHeadAlignment3(Parameter *p, int32_t *status) { return performButton(p, status, kPage3); }
Parameter *performHeadAlignment4(Parameter *p, int32_t *status) { return performButton(p, status, kPage4); }
Parameter *performHeadAlignment5(Parameter *p, int32_t *status) { return performButton(p, status, kPage5); }
Parameter *performHeadAlignment6(Parameter *p, int32_t *status) { return performButton(p, status, kPage6); }
Parameter *performHeadAlignment7(Parameter *p, int32_t *status) { return performButton(p, status, kPage7); }

}  // namespace vorl::plugin
