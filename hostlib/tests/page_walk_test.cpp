/*
 * Holds the map that walkWizards() makes of the plug-in's wizards against a table written out by
 * hand. transitionTables() lists the expected clicks, with byte counts measured on the jobs that
 * the expected_jobs helpers build, and walkedTransitions() turns the map's edges into rows of the
 * same type. Both lists are sorted, so the comparison does not depend on the order of the walk.
 * The other tests look closer at one printing edge and at the page records, which the map only
 * points to: choices written there by one walk or test are still there for the next.
 */
#include "hostlib/session/page_walk.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tuple>

#include "tests/support/expected_jobs.h"
#include "commands/texts.h"
#include "tests/support/walk_fixture.h"

namespace {

namespace t = vorl::plugin::text;
using vorl::host::WizardMap;

// One row of a command's transition table: the page (by its message), the
// button clicked, the status, the next page (null: none) and what the
// printer receives, with the resource slot whose file it streams (0: none).
struct Transition {
    const char *page;
    int32_t button;
    const char *label;
    int32_t status;
    const char *next;
    uint64_t bytes;
    int32_t file = 0;

    // Turns the C strings into std::string so that rows compare by text; comparing the pointers
    // would tell the table's constants apart from the map's copies. A null next page becomes "-",
    // since a std::string cannot be built from null.
    auto tie() const {
        return std::make_tuple(std::string(page), button, std::string(label), status, std::string(next ? next : "-"),
                               bytes, file);
    }
    bool operator<(const Transition &o) const { return tie() < o.tie(); }
    bool operator==(const Transition &o) const { return tie() == o.tie(); }
};

// Lets GoogleTest print a readable row when the tables differ. Page messages are cut to 30
// characters to keep a row short.
std::ostream &operator<<(std::ostream &out, const Transition &row) {
    return out << "{" << std::string(row.page).substr(0, 30) << "..., " << row.button << " " << row.label << ", "
               << row.status << ", " << (row.next ? std::string(row.next).substr(0, 30) : "-") << ", " << row.bytes
               << ", " << row.file << "}";
}

uint64_t size(const vorl::test::expected::Writes &writes) { return vorl::test::expected::concat(writes).size(); }

std::vector<Transition> transitionTables() {
    // Only the sizes of the jobs built with this time enter the table, so the rows check byte
    // counts and not the bytes of the date.
    const LocalTime time{2000, 1, 1, 0, 0, 0, 0};
    const uint64_t nozzle = size(vorl::test::expected::nozzleCheckJob(time));
    const uint64_t cleaning = size(vorl::test::expected::headCleaningJob(time, 0));
    const uint64_t vertical = size(vorl::test::expected::verticalSheet(time));
    // One size serves both horizontal print pages because the sheet's own data is left out of it.
    // What tells the two rows apart is the resource slot, 2 for the black sheet and 3 for the
    // colour one.
    const uint64_t horizontal = size(vorl::test::expected::horizontalSheet(time, {}));  // no sheet file
    // The settings are sized with every picker at 4: five values for the vertical pass, one each
    // for black and colour. Realignment and Next or Finish on a reading page both send them, so
    // each size appears in two rows.
    const uint64_t bid = size(vorl::test::expected::bidSetting({4, 4, 4, 4, 4}));
    const uint64_t black = size(vorl::test::expected::blackSetting(4));
    const uint64_t color = size(vorl::test::expected::colorSetting(4));
    std::vector<Transition> rows = {
        {t::nozzleCheckPage1, 0, t::cancel, STATUS_CANCEL, nullptr, 0},
        {t::nozzleCheckPage1, 1, t::print, STATUS_CONTINUE, t::nozzleCheckPage2, nozzle},
        {t::nozzleCheckPage2, 0, t::clean, STATUS_HEAD_CLEANING, nullptr, 0},
        {t::nozzleCheckPage2, 1, t::finish, STATUS_FINISH, nullptr, 0},

        {t::headCleaningPage1, 0, t::cancel, STATUS_CANCEL, nullptr, 0},
        {t::headCleaningPage1, 1, t::start, STATUS_CONTINUE, t::headCleaningPage2, cleaning},
        {t::headCleaningPage2, 0, t::printNozzleCheckPattern, STATUS_NOZZLE_CHECK, nullptr, 0},
        {t::headCleaningPage2, 1, t::finish, STATUS_FINISH, nullptr, 0},

        {t::headAlignmentPage1, 0, t::cancel, STATUS_CANCEL, nullptr, 0},
        {t::headAlignmentPage1, 1, t::next, STATUS_CONTINUE, t::headAlignmentPage2, 0},
        {t::headAlignmentPage2, 0, t::cancel, STATUS_CANCEL, nullptr, 0},
        {t::headAlignmentPage2, 1, t::skip, STATUS_CONTINUE, t::headAlignmentPage4, 0},
        {t::headAlignmentPage2, 2, t::print, STATUS_CONTINUE, t::headAlignmentPage3, vertical},
        {t::headAlignmentPage3, 0, t::realignment, STATUS_CONTINUE, t::headAlignmentPage2, bid},
        {t::headAlignmentPage3, 1, t::cancel, STATUS_CANCEL, nullptr, 0},
        {t::headAlignmentPage3, 2, t::next, STATUS_CONTINUE, t::headAlignmentPage4, bid},
        {t::headAlignmentPage4, 0, t::cancel, STATUS_CANCEL, nullptr, 0},
        {t::headAlignmentPage4, 1, t::skip, STATUS_CONTINUE, t::headAlignmentPage6, 0},
        {t::headAlignmentPage4, 2, t::print, STATUS_CONTINUE, t::headAlignmentPage5, horizontal, 2},
        {t::headAlignmentPage5, 0, t::realignment, STATUS_CONTINUE, t::headAlignmentPage4, black},
        {t::headAlignmentPage5, 1, t::cancel, STATUS_CANCEL, nullptr, 0},
        {t::headAlignmentPage5, 2, t::next, STATUS_CONTINUE, t::headAlignmentPage6, black},
        {t::headAlignmentPage6, 0, t::cancel, STATUS_CANCEL, nullptr, 0},
        {t::headAlignmentPage6, 1, t::print, STATUS_CONTINUE, t::headAlignmentPage7, horizontal, 3},
        {t::headAlignmentPage7, 0, t::realignment, STATUS_CONTINUE, t::headAlignmentPage6, color},
        {t::headAlignmentPage7, 1, t::cancel, STATUS_CANCEL, nullptr, 0},
        {t::headAlignmentPage7, 2, t::finish, STATUS_FINISH, nullptr, color},
    };
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The rows keep pointers into the map's strings, so the map has to outlive them.
std::vector<Transition> walkedTransitions(const WizardMap &map) {
    std::vector<Transition> rows;
    for (const auto &edge : map.edges) {
        // An edge without a target gets a null next page, and one that read no file gets slot 0,
        // matching the defaults of the expected rows.
        rows.push_back({map.pages[edge.from].message.c_str(), edge.button, edge.label.c_str(), edge.status,
                        edge.to ? map.pages[*edge.to].message.c_str() : nullptr, edge.bytesSent,
                        edge.filesRead.empty() ? 0 : edge.filesRead.front()});
        // A row has room for one slot only, so a second file read by the same click would go
        // unnoticed in the comparison; it is reported here instead.
        EXPECT_LE(edge.filesRead.size(), 1u);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

TEST(PageWalk, EveryButtonOfEveryPageMatchesTheCommandsTransitionTables) {
    const WizardMap map = vorl::host::walkWizards(vorl::test::pluginPath(), nullptr).value();
    EXPECT_EQ(walkedTransitions(map), transitionTables());

    // Asserted, not just expected, because the loop below indexes three commands.
    ASSERT_EQ(map.commands.size(), 3u);
    // The wizards that start here have 2, 2 and 7 pages, which add up to the 11 checked at the
    // end.
    const char *firstPages[] = {t::nozzleCheckPage1, t::headCleaningPage1, t::headAlignmentPage1};
    for (size_t c = 0; c < 3; ++c) {
        // firstPage is optional and holds an index into map.pages, so it must be set before it is
        // dereferenced.
        ASSERT_TRUE(map.commands[c].firstPage);
        EXPECT_EQ(map.pages[*map.commands[c].firstPage].message, firstPages[c]);
        EXPECT_EQ(map.commands[c].id, static_cast<int32_t>(c + 1));
    }
    // Each page once, though the realignment loops lead back to pages already seen.
    EXPECT_EQ(map.pages.size(), 11u);
}

TEST(PageWalk, CountsTheWritesAndNamesTheCommandsOfWhatASendingButtonSends) {
    const WizardMap map = vorl::host::walkWizards(vorl::test::pluginPath(), nullptr).value();
    const LocalTime time{2000, 1, 1, 0, 0, 0, 0};
    // Finds the Print button of the nozzle check by its page's message and button index, so the
    // test does not rely on the position of the edge in the map.
    const auto print = std::find_if(map.edges.begin(), map.edges.end(), [&](const auto &edge) {
        return map.pages[edge.from].message == t::nozzleCheckPage1 && edge.button == 1;
    });
    ASSERT_NE(print, map.edges.end());
    // Expects one write for each entry of the expected job, so joining or splitting writes fails
    // here even when the total size stays the same.
    EXPECT_EQ(print->writes, vorl::test::expected::nozzleCheckJob(time).size());
    EXPECT_EQ(print->remoteCommands, "TI JS PP NC VI LD JE");
}

// The page records are shared with the host, which may have left its own
// choices in them: the walk must neither depend on them nor change them.
TEST(PageWalk, NeitherDependsOnNorChangesTheChoicesInThePageRecords) {
    // Declared first and so destroyed last: the record pointers in both maps are still followed
    // after walkWizards() has returned.
    vorl::test::LoadedPlugin loaded;
    const WizardMap first = vorl::host::walkWizards(vorl::test::pluginPath(), nullptr).value();
    std::vector<std::vector<int32_t>> chosen;
    for (const auto &walked : first.pages) {
        Parameter &page = *walked.record;
        // Picks the last button and the last radio button; a page without radio buttons gets -1.
        // The pickers get 7, 6, 5 and so on, so that neighbouring values differ and a swap would
        // show.
        page.selectedButton = page.buttonCount - 1;
        page.selectedRadioButton = page.radioButtonCount - 1;
        for (int32_t i = 0; i < page.pickerCount; ++i) page.pickers[i].value = 7 - i;
        // The snapshot holds button, radio button and pickers in that order; the check after the
        // second walk builds its list the same way.
        std::vector<int32_t> choices{page.selectedButton, page.selectedRadioButton};
        for (int32_t i = 0; i < page.pickerCount; ++i) choices.push_back(page.pickers[i].value);
        chosen.push_back(choices);
    }
    const WizardMap second = vorl::host::walkWizards(vorl::test::pluginPath(), nullptr).value();
    EXPECT_EQ(walkedTransitions(second), walkedTransitions(first));
    // Reads the records through the first map again, so index p means the same page as in chosen.
    for (size_t p = 0; p < first.pages.size(); ++p) {
        const Parameter &page = *first.pages[p].record;
        std::vector<int32_t> choices{page.selectedButton, page.selectedRadioButton};
        for (int32_t i = 0; i < page.pickerCount; ++i) choices.push_back(page.pickers[i].value);
        EXPECT_EQ(choices, chosen[p]) << first.pages[p].message.substr(0, 40);
    }
    // Leave the records as a fresh load has them for the tests that follow.
    for (const auto &walked : first.pages) {
        for (int32_t i = 0; i < walked.record->pickerCount; ++i) walked.record->pickers[i].value = 4;
    }
}

}  // namespace
