// What the hosts know of the plug-in's pages, held to the built plug-in:
// every click of every maintenance plan lands on a page of the shape the
// plan says and reports the status it expects, the withheld click is the
// sheet's, and the horizontal print pages are told apart along each way
// through the alignment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostlib/session/printer_profile.h"
#include "hostlib/session/walk_host.h"
#include "tests/support/test_host.h"

namespace {

using vorl::host::Click;
using vorl::host::HorizontalPages;
using vorl::host::MaintenancePlan;
using vorl::host::WalkHost;

using Role = HorizontalPages::Role;

// A function that returns a value cannot use ASSERT, so a failed load is only recorded here and
// the callers assert that the host is not null.
std::unique_ptr<WalkHost> openHost() {
    vorl::host::Error error;
    std::unique_ptr<WalkHost> host = WalkHost::open(vorl::test::pluginPath(), &error);
    EXPECT_NE(host, nullptr) << error.message;
    return host;
}

// Looks the command up by id and not by its place in the list; an unknown id gives null. The
// result is the plug-in's own record, into which the callers write their choices.
Parameter *firstPage(const WalkHost &host, int32_t id) {
    for (CommandHandler *command : host.commands()) {
        if (command->id == id) return command->parameter;
    }
    return nullptr;
}

// Performs the plan's clicks, checking each page against its click: the
// page after the last one.
Parameter *walk(WalkHost &host, const MaintenancePlan &plan, const std::string &name) {
    Parameter *page = firstPage(host, plan.commandId);
    for (const Click &click : plan.clicks) {
        const std::string at = name + ", step " + std::to_string(click.step);
        // Null is also what a plan that ends the wizard returns, so ending too early is recorded
        // as a failure of its own.
        if (page == nullptr) {
            ADD_FAILURE() << at << ": the wizard ended before";
            return nullptr;
        }
        EXPECT_EQ(page->buttonCount, click.buttonCount) << at;
        EXPECT_EQ(page->pickerCount, click.pickerCount) << at;
        EXPECT_EQ(page->radioButtonCount, click.radioCount) << at;
        // A radio of -1 means that the click leaves the page's radio choice alone.
        if (click.radio >= 0) page->selectedRadioButton = click.radio;
        // The second limit matters when the picker count is not the expected one: EXPECT_EQ does
        // not stop the test, and a longer list of values would be written past the page's pickers.
        for (size_t i = 0; i < click.pickers.size() && i < static_cast<size_t>(page->pickerCount); ++i) {
            page->pickers[i].value = click.pickers[i];
        }
        // The choices have to be in the record before perform(), which is handed nothing else
        // about the click.
        page->selectedButton = click.button;
        // Starts from STATUS_NONE, so a status that perform() does not set cannot pass for the one
        // left by the click before.
        int32_t status = STATUS_NONE;
        page = host.perform(page, &status, nullptr);
        EXPECT_EQ(status, click.status) << at;
    }
    return page;
}

TEST(PrinterProfile, EveryPlanFitsThePlugInsPages) {
    const std::unique_ptr<WalkHost> host = openHost();
    ASSERT_NE(host, nullptr);
    for (const int32_t radio :
         {vorl::host::kRadioAllColors, vorl::host::kRadioAllExceptBlack, vorl::host::kRadioBlackOnly}) {
        // Null means that the plan's last click ended the wizard; a page left over would mean that
        // the plan is too short.
        EXPECT_EQ(walk(*host, vorl::host::cleaningPlan(radio), "cleaning " + std::to_string(radio)), nullptr);
    }
    EXPECT_EQ(walk(*host, vorl::host::nozzleCheckPlan(), "nozzle check"), nullptr);
    for (const vorl::host::AlignmentPass &pass : vorl::host::alignmentPasses()) {
        const std::string name = "pass " + std::to_string(pass.number);
        // The sheet plan stops on the pass's reading page.
        const Parameter *reading = walk(*host, vorl::host::alignmentSheetPlan(pass.number), name + " sheet");
        ASSERT_NE(reading, nullptr) << name;
        EXPECT_EQ(reading->pickerCount, pass.pickers) << name;
        // One value for each picker of the pass. walk() starts again from the command's first
        // page, so this plan does not continue where the sheet plan stopped.
        const std::vector<int32_t> values(static_cast<size_t>(pass.pickers), 5);
        const Parameter *after = walk(*host, vorl::host::setAlignmentPlan(pass.number, values), name + " set");
        // Saving the values of the last pass ends the wizard, while after an earlier pass there is
        // another page to show.
        EXPECT_EQ(after == nullptr, pass.number == vorl::host::kAlignmentPassCount) << name;
    }
}

TEST(PrinterProfile, PlansClickByIndexAndWithholdOnlyTheSheet) {
    const MaintenancePlan cleaning = vorl::host::cleaningPlan(vorl::host::kRadioBlackOnly);
    EXPECT_EQ(cleaning.commandId, vorl::host::kHeadCleaningId);
    ASSERT_EQ(cleaning.clicks.size(), 2u);
    EXPECT_EQ(cleaning.clicks[0].radio, vorl::host::kRadioBlackOnly);
    EXPECT_EQ(cleaning.clicks[0].radioCount, vorl::host::kCleaningRadioCount);
    // The closing page has no radio buttons, so its click carries -1.
    EXPECT_EQ(cleaning.clicks[1].radio, -1);
    EXPECT_EQ(cleaning.clicks[1].status, STATUS_FINISH);
    for (const Click &click : cleaning.clicks) EXPECT_FALSE(click.withheld);

    for (const vorl::host::AlignmentPass &pass : vorl::host::alignmentPasses()) {
        const std::vector<int32_t> values(static_cast<size_t>(pass.pickers), 6);
        const MaintenancePlan set = vorl::host::setAlignmentPlan(pass.number, values);
        EXPECT_EQ(set.sheetPass, pass.number);
        // The sheet's click and the one that saves the values are the least a plan can have; the
        // checks below index the last two.
        ASSERT_GE(set.clicks.size(), 2u);
        // Only the click before the reading page is withheld: the sheet's.
        for (size_t i = 0; i < set.clicks.size(); ++i) {
            // Of four clicks, for example, only index 2 may be withheld, since 2 + 2 = 4.
            EXPECT_EQ(set.clicks[i].withheld, i + 2 == set.clicks.size()) << pass.name << " click " << i;
        }
        const Click &save = set.clicks.back();
        EXPECT_EQ(save.pickers, values) << pass.name;
        EXPECT_EQ(save.pickerCount, pass.pickers) << pass.name;
        EXPECT_EQ(save.step, set.clicks[set.clicks.size() - 2].step + 1) << pass.name;
        // The sheet plan exists to print, so here the same click goes through.
        for (const Click &click : vorl::host::alignmentSheetPlan(pass.number).clicks) EXPECT_FALSE(click.withheld);
    }
}

TEST(PrinterProfile, SlugsByIdAndAnUnknownIdIsACommand) {
    ASSERT_EQ(vorl::host::commandProfiles().size(), size_t{VORL_COMMAND_COUNT});
    // 0 and 4 lie just outside the known ids 1 to 3, and -1 stands for a negative one; all three
    // fall back to the general word.
    const std::pair<int32_t, const char *> slugs[] = {
        {1, "nozzle-check"}, {2, "head-cleaning"}, {3, "head-alignment"},
        {0, "command"},      {4, "command"},       {-1, "command"},
    };
    for (const auto &[id, slug] : slugs) EXPECT_EQ(vorl::host::commandSlug(id), slug) << id;
}

// The roles along a way through the alignment: the button clicked on each
// page, and the role the page had before it was clicked.
TEST(HorizontalPages, ThePrintPagesAreKnownByTheWayThere) {
    struct Step {
        int32_t button;
        Role role;
    };
    // An index means different things on different pages: 0 is Realignment on a reading page but
    // Cancel on a print page, where it ends the way once the role has been checked.
    constexpr int32_t kFirst = 0, kSkip = 1, kLast = 2;  // Realignment, Skip >>, Print or Next >
    // The same page can be reached along several ways. Skipping twice leads from the vertical
    // print page past the black one to the colour one; printing the vertical sheet and going on
    // from its reading page arrives at the black one with one more click behind it.
    const struct Way {
        const char *name;
        std::vector<Step> steps;
    } ways[] = {
        {"skipping both sheets",
         {{1, Role::other}, {kSkip, Role::other}, {kSkip, Role::blackPrint}, {0, Role::colorPrint}}},
        {"after the vertical values",
         {{1, Role::other},
          {kLast, Role::other},
          {kLast, Role::other},
          {kSkip, Role::blackPrint},
          {0, Role::colorPrint}}},
        {"a realignment first",
         {{1, Role::other},
          {kLast, Role::other},
          {kFirst, Role::other},
          {kLast, Role::other},
          {kLast, Role::other},
          {0, Role::blackPrint}}},
        {"the black sheet printed, then realigned",
         {{1, Role::other}, {kSkip, Role::other}, {kLast, Role::blackPrint}, {kFirst, Role::other}, {0, Role::other}}},
    };
    const std::unique_ptr<WalkHost> host = openHost();
    ASSERT_NE(host, nullptr);
    for (const Way &way : ways) {
        // Fresh for each way, because it gathers what it knows from the clicks it is told about.
        HorizontalPages pages;
        Parameter *page = firstPage(*host, vorl::host::kHeadAlignmentId);
        for (size_t i = 0; i < way.steps.size(); ++i) {
            ASSERT_NE(page, nullptr) << way.name << ", page " << i + 1;
            // The role is asked for before clicked(), which takes it as an argument, and both come
            // before perform(), while page is still the page being clicked.
            const Role role = pages.role(*page);
            EXPECT_EQ(role, way.steps[i].role) << way.name << ", page " << i + 1;
            pages.clicked(*page, role, way.steps[i].button);
            page->selectedButton = way.steps[i].button;
            int32_t status = STATUS_NONE;
            page = host->perform(page, &status, nullptr);
        }
    }
}

}  // namespace
