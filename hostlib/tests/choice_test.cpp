// Writing a choice into a page, and putting pages back as they were.
#include "hostlib/session/choice.h"

#include <gtest/gtest.h>

namespace {

int32_t kStatus = STATUS_CONTINUE;
Button kButtons[] = {{"Back", &kStatus}, {"Next", &kStatus}};
RadioButton kRadios[] = {{"All Colors", 0, 0}, {"Black Only", 1, 0}};

TEST(Choice, ApplyWritesWhatThePageHasAndNoMore) {
    Picker pickers[] = {{"#1", 7, 4, 4}};
    Parameter withRadios{"m", 1, pickers, 2, kButtons, 0, 0, nullptr, nullptr, 2, kRadios, 0, 0};
    vorl::host::applyChoice(withRadios, {1, 1, {6, 9}});
    EXPECT_EQ(withRadios.selectedButton, 1);
    EXPECT_EQ(withRadios.selectedRadioButton, 1);
    EXPECT_EQ(pickers[0].value, 6);

    Parameter noRadios{"m", 0, nullptr, 2, kButtons, 0, 0, nullptr, nullptr, 0, nullptr, 5, 0};
    vorl::host::applyChoice(noRadios, {1, 1, {6}});
    EXPECT_EQ(noRadios.selectedRadioButton, 5);
    EXPECT_EQ(vorl::host::currentChoice(noRadios).pickers.size(), 0u);
}

// Two pages share one picker record, as the alignment pages do: the value
// from before any write comes back, whatever order the pages were saved in.
TEST(ChoiceSnapshot, RestoresNewestFirstSoSharedPickersGetTheOldestValue) {
    Picker shared[] = {{"#1", 7, 4, 4}};
    Parameter first{"a", 1, shared, 2, kButtons, 0, 0, nullptr, nullptr, 2, kRadios, 0, 0};
    Parameter second{"b", 1, shared, 2, kButtons, 0, 0, nullptr, nullptr, 0, nullptr, 0, 0};
    {
        vorl::host::ChoiceSnapshot snapshot;
        snapshot.save(first);
        vorl::host::applyChoice(first, {1, 1, {2}});
        snapshot.save(second);
        snapshot.save(first);  // a second save keeps the first
        vorl::host::applyChoice(second, {1, 0, {7}});
        snapshot.restore();
        EXPECT_EQ(shared[0].value, 4);
        vorl::host::applyChoice(first, {1, 1, {3}});
    }
    EXPECT_EQ(first.selectedButton, 0);
    EXPECT_EQ(first.selectedRadioButton, 0);
    EXPECT_EQ(second.selectedButton, 0);
    EXPECT_EQ(shared[0].value, 4);
}

}  // namespace
