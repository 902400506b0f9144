/*
 * Describes the printer's commands and alignment passes in fixed tables, and turns a wanted action
 * into a plan: the command id and the clicks that lead through its wizard, each with its page step
 * and button. The alignment plans share one path builder for the pages up to a sheet.
 * HorizontalPages works apart from the plans: role() names a page from the state that clicked()
 * left after an earlier page.
 */
#include "hostlib/session/printer_profile.h"

namespace vorl::host {

namespace {

constexpr CommandProfile kCommands[] = {
    {kNozzleCheckId, "nozzle-check", "nozzle"},
    {kHeadCleaningId, "head-cleaning", "cleaning"},
    {kHeadAlignmentId, "head-alignment", "alignment"},
};
static_assert(std::size(kCommands) == VORL_COMMAND_COUNT);

// Pass n must stand at index n - 1, where setAlignmentPlan looks up its picker count.
constexpr AlignmentPass kPasses[] = {
    {1, 5, "vertical"},
    {2, 1, "black horizontal"},
    {3, 1, "color horizontal"},
};
static_assert(std::size(kPasses) == kAlignmentPassCount);

// A click on button of a page with buttonCount buttons and nothing else.
Click press(int step, int32_t buttonCount, int32_t button, bool withheld = false) {
    Click click;
    click.step = step;
    click.buttonCount = buttonCount;
    click.button = button;
    click.withheld = withheld;
    return click;
}

// The alignment wizard's clicks up to the page that prints the pass's sheet,
// that click included: Next on the first page, then Skip >> past the sheets
// before the pass's and Print on its own.
std::vector<Click> clicksToSheet(int pass, bool withheld) {
    constexpr int32_t kNext = 1, kSkip = HorizontalPages::kSkip, kPrint = 2;
    std::vector<Click> clicks{press(1, 2, kNext)};
    if (pass == 1) {
        clicks.push_back(press(2, 3, kPrint, withheld));
        return clicks;
    }
    // The sheets are printed from steps 2, 4 and 6, and Skip >> passes over the reading page after
    // each: for pass 3 the steps are 1, 2, 4, 6.
    clicks.push_back(press(2, 3, kSkip));
    if (pass == 2) {
        clicks.push_back(press(4, 3, kPrint, withheld));
        return clicks;
    }
    clicks.push_back(press(4, 3, kSkip));
    clicks.push_back(press(6, 2, 1, withheld));  // the color page's Print (no Skip >>)
    return clicks;
}

}  // namespace

std::span<const CommandProfile> commandProfiles() { return kCommands; }

std::string_view commandSlug(int32_t id) {
    for (const CommandProfile &command : kCommands) {
        if (command.id == id) return command.slug;
    }
    return "command";
}

std::span<const AlignmentPass> alignmentPasses() { return kPasses; }

const char *cleaningChoiceName(int32_t radio) {
    switch (radio) {
        case kRadioAllColors:
            return "all colors";
        case kRadioAllExceptBlack:
            return "all colors except black";
        case kRadioBlackOnly:
            return "black only";
        default:
            return "";
    }
}

// Depends on the click before, so the same page can get another role when it is reached another
// way. While colorPrint is expected, a page with pickers is still other.
HorizontalPages::Role HorizontalPages::role(const Parameter &page) const {
    if (next_ == Role::blackPrint && isPrintPage(page)) return Role::blackPrint;
    if (next_ == Role::colorPrint && page.pickerCount == 0) return Role::colorPrint;
    return Role::other;
}

void HorizontalPages::clicked(const Parameter &page, Role role, int32_t button) {
    // Tested first: Skip >> on the black page would otherwise match the next branch and make the
    // black page expected again.
    if (role == Role::blackPrint) {
        next_ = Role::colorPrint;
    } else if (isPrintPage(page) && button == kSkip) {
        next_ = Role::blackPrint;
    } else if (page.pickerCount > 1) {
        // Only the last button leads on: of three buttons, button 2 gives blackPrint, 0 and 1 give
        // other.
        next_ = button == page.buttonCount - 1 ? Role::blackPrint : Role::other;
    } else {
        next_ = Role::other;
    }
}

MaintenancePlan cleaningPlan(int32_t radio) {
    MaintenancePlan plan;
    plan.commandId = kHeadCleaningId;
    Click start = press(1, 2, 1);  // Start
    start.radioCount = kCleaningRadioCount;
    start.radio = radio;
    plan.clicks.push_back(start);
    Click finish = press(2, 2, 1);  // Finish
    finish.status = STATUS_FINISH;
    plan.clicks.push_back(finish);
    return plan;
}

MaintenancePlan nozzleCheckPlan() {
    MaintenancePlan plan;
    plan.commandId = kNozzleCheckId;
    plan.clicks.push_back(press(1, 2, 1));  // Print
    Click finish = press(2, 2, 1);          // Finish
    finish.status = STATUS_FINISH;
    plan.clicks.push_back(finish);
    return plan;
}

MaintenancePlan alignmentSheetPlan(int pass) {
    MaintenancePlan plan;
    plan.commandId = kHeadAlignmentId;
    plan.clicks = clicksToSheet(pass, false);
    plan.sheetPass = pass;
    return plan;
}

MaintenancePlan setAlignmentPlan(int pass, const std::vector<int32_t> &values) {
    MaintenancePlan plan;
    plan.commandId = kHeadAlignmentId;
    // The path still includes the sheet's Print click, the only one marked withheld. pass must be
    // 1 to kAlignmentPassCount, as it also indexes kPasses below.
    plan.clicks = clicksToSheet(pass, true);
    plan.sheetPass = pass;
    // The reading page's save button: Next on pages 3 and 5, Finish on 7.
    Click save = press(plan.clicks.back().step + 1, 3, 2);
    // The count comes from the table, not from values: five pickers for pass 1, one each for
    // passes 2 and 3.
    save.pickerCount = kPasses[pass - 1].pickers;
    save.pickers = values;
    save.status = pass == kAlignmentPassCount ? STATUS_FINISH : STATUS_CONTINUE;
    plan.clicks.push_back(std::move(save));
    return plan;
}

}  // namespace vorl::host
