/*
 * Runs a two-page wizard that prints a check pattern and then shows two sample images to compare
 * it with. Print walks a null-terminated list of encoder functions and moves to the result page,
 * whose buttons only report a status. The image paths are not part of the static records:
 * pointSampleImages fills them from the context.
 */
#include "commands/nozzle_check.h"

#include "core/context.h"
#include "commands/page_action.h"
#include "printer/encoders.h"
#include "commands/status.h"
#include "commands/texts.h"

namespace vorl::plugin {

Button nozzleCheckButton[2] = {
    {text::cancel, &Status[STATUS_CANCEL]},
    {text::print, &Status[STATUS_CONTINUE]},
};

// Clean does not start a cleaning here; it ends this wizard with STATUS_HEAD_CLEANING for the
// caller to act on.
Button nozzleCheckButton2[2] = {
    {text::clean, &Status[STATUS_HEAD_CLEANING]},
    {text::finish, &Status[STATUS_FINISH]},
};

// Paths start as null and are set by pointSampleImages, which relies on this order: good first,
// cleaning needed second.
Bitmap nozzleCheckBMP[2] = {
    {text::good, nullptr},
    {text::cleaningNeeded, nullptr},
};

Parameter nozzleCheckInitParameter = {
    .message = text::nozzleCheckPage1,
    .pickerCount = 0,
    .pickers = nullptr,
    .buttonCount = countOf(nozzleCheckButton),
    .buttons = nozzleCheckButton,
    .selectedButton = 0,
    .bitmapCount = 0,
    .bitmaps = nullptr,
    .perform = performNozzleCheck,
    .radioButtonCount = 0,
    .radioButtons = nullptr,
    .selectedRadioButton = 0,
    .reserved = 0,
};

Parameter nozzleCheckParameter2 = {
    .message = text::nozzleCheckPage2,
    .pickerCount = 0,
    .pickers = nullptr,
    .buttonCount = countOf(nozzleCheckButton2),
    .buttons = nozzleCheckButton2,
    .selectedButton = 0,
    .bitmapCount = countOf(nozzleCheckBMP),
    .bitmaps = nozzleCheckBMP,
    .perform = performNozzleCheck2,
    .radioButtonCount = 0,
    .radioButtons = nullptr,
    .selectedRadioButton = 0,
    .reserved = 0,
};

// Only the image labels are registered; the paths belong to the context's copies and are never
// localized.
constexpr LocalizedText kNozzleCheckTexts[] = {
    {&nozzleCheckInitParameter.message, text::nozzleCheckPage1},
    {&nozzleCheckButton[0].label, text::cancel},
    {&nozzleCheckButton[1].label, text::print},
    {&nozzleCheckParameter2.message, text::nozzleCheckPage2},
    {&nozzleCheckButton2[0].label, text::clean},
    {&nozzleCheckButton2[1].label, text::finish},
    {&nozzleCheckBMP[0].label, text::good},
    {&nozzleCheckBMP[1].label, text::cleaningNeeded},
};
constinit const TextList nozzleCheckTexts = kNozzleCheckTexts;

// Three remote blocks make up the job: the pattern with its paper path, then version info and data
// loading, then the job end. The form feed comes after the second block, before the closing
// resets.
void (*const nozzleCheckSequence[])() = {
    cmdMagicString,
    cmdResetPrinter,
    cmdResetPrinter,
    cmdStartRemote,
    cmdTimeStamp,
    cmdJobStart,
    cmdSetPaperPathCassette1,
    cmdNozzleCheck,
    cmdEndRemote,
    cmdCarriageReturn,
    cmdLineFeed,
    cmdCarriageReturn,
    cmdLineFeed,
    cmdStartRemote,
    cmdVersionInfo,
    cmdLoadData,
    cmdEndRemote,
    cmdFormFeed,
    cmdResetPrinter,
    cmdResetPrinter,
    cmdStartRemote,
    cmdJobEnd,
    cmdEndRemote,
    nullptr,
};

namespace {

// The null entry is the only stop condition, so it must remain last in the sequence.
void sendNozzleCheckJob(Parameter &) {
    for (auto encoder = nozzleCheckSequence; *encoder != nullptr; ++encoder) (*encoder)();
}

constexpr ButtonAction kPage1Actions[] = {
    {nullptr, nullptr, nullptr},                            // Cancel
    {nullptr, sendNozzleCheckJob, &nozzleCheckParameter2},  // Print
};
constexpr ButtonAction kPage2Actions[] = {
    {nullptr, nullptr, nullptr},  // Clean
    {nullptr, nullptr, nullptr},  // Finish
};

static_assert(std::size(kPage1Actions) == std::size(nozzleCheckButton));
static_assert(std::size(kPage2Actions) == std::size(nozzleCheckButton2));

}  // namespace

Parameter *performNozzleCheck(Parameter *page, int32_t *status) { return performButton(page, status, kPage1Actions); }

Parameter *performNozzleCheck2(Parameter *page, int32_t *status) { return performButton(page, status, kPage2Actions); }

// Without a context there is no lp_info to read, so the paths keep their present values. Both
// paths are replaced before showPathCopies runs, so no image still points at a copy it frees.
void pointSampleImages() {
    if (!haveContext()) return;
    nozzleCheckBMP[0].path = lp_info->resource[kSlotSampleGood];
    nozzleCheckBMP[1].path = lp_info->resource[kSlotSampleCleaning];
    // Earlier copies that no image shows any more are freed.
    showPathCopies({nozzleCheckBMP[0].path, nozzleCheckBMP[1].path});
}

}  // namespace vorl::plugin
