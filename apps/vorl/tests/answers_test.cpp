// Answers against a page: buttons, radio buttons and pickers by number or
// label, what an answer leaves out, and the messages for what does not fit.
#include <gtest/gtest.h>

#include "apps/vorl/answers.h"

namespace {

// Two buttons share this status, so a status could not tell them apart; the tests compare button
// indexes instead.
int32_t kStatus = STATUS_CONTINUE;
int32_t kCancel = STATUS_CANCEL;
Button kButtons[] = {{"Realignment", &kStatus}, {"Cancel", &kCancel}, {"Next >", &kStatus}};
// Each picker takes 1 to 7 and starts at 4, so a 4 in an expected result means the answer left
// that picker alone.
Picker kPickers[] = {{"#1", 7, 4, 4}, {"#2", 7, 4, 4}};
RadioButton kRadios[] = {{"All Colors", 0, 0}, {"All except Black", 1, 0}, {"Black Only", 2, 0}};

// The Parameter is built anew on each call but points at the shared arrays above, so a write
// through it to a picker outlasts the test. Button 2, "Next >", is the current one.
Parameter page() { return Parameter{"message", 2, kPickers, 3, kButtons, 2, 0, nullptr, nullptr, 3, kRadios, 0, 0}; }

// Button and radio are indexes from 0, while answers count from 1: typing "1" gives button 0.
// Pickers hold the values themselves, so "#2=7" gives {4, 7}.
struct Fit {
    const char *answer;
    int32_t button;
    int32_t radio;
    std::vector<int32_t> pickers;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Fit;
// failures then name the answer instead of dumping bytes.
void PrintTo(const Fit &c, std::ostream *out) { *out << c.answer; }

class Fits : public ::testing::TestWithParam<Fit> {};

TEST_P(Fits, Resolves) {
    const Fit &c = GetParam();
    const Parameter p = page();
    // Starting from the page's current choice is what gives parts the answer doesn't mention their
    // expected values.
    vorl::host::Choice choice = vorl::host::currentChoice(p);
    vorl::host::Error error;
    ASSERT_TRUE(vorl::app::resolveAnswer(p, c.answer, &choice, &error)) << error.message;
    EXPECT_EQ(choice.button, c.button);
    EXPECT_EQ(choice.radio, c.radio);
    EXPECT_EQ(choice.pickers, c.pickers);
}

// In "radio=2; 2" the first part sets radio index 1 and the bare number button index 1. Empty
// parts, as in ";;", change nothing.
INSTANTIATE_TEST_SUITE_P(Answers, Fits,
                         ::testing::Values(Fit{"Cancel", 1, 0, {4, 4}}, Fit{"  next >  ", 2, 0, {4, 4}},
                                           Fit{"1", 0, 0, {4, 4}}, Fit{"-", 2, 0, {4, 4}},
                                           Fit{"radio=black only", 2, 2, {4, 4}}, Fit{"radio=2; 2", 1, 1, {4, 4}},
                                           // the start of one label; q and quit are the Cancel button
                                           Fit{"next", 2, 0, {4, 4}}, Fit{"RE", 0, 0, {4, 4}},
                                           Fit{"radio=all e; q", 1, 1, {4, 4}}, Fit{"Quit", 1, 0, {4, 4}},
                                           Fit{"#2=7", 2, 0, {4, 7}}, Fit{"1=1; #2 = 3 ;Realignment", 0, 0, {1, 3}},
                                           Fit{";;", 2, 0, {4, 4}}));

struct Misfit {
    const char *answer;
    const char *message;
};

void PrintTo(const Misfit &c, std::ostream *out) { *out << c.answer; }

class Misfits : public ::testing::TestWithParam<Misfit> {};

TEST_P(Misfits, ExplainWhatFits) {
    const Parameter p = page();
    vorl::host::Choice choice = vorl::host::currentChoice(p);
    vorl::host::Error error;
    EXPECT_FALSE(vorl::app::resolveAnswer(p, GetParam().answer, &choice, &error));
    EXPECT_EQ(error.message, GetParam().message);
}

// Messages are compared whole, so rewording one breaks its case. "Next >>" fails because a typed
// text may be shorter than a label but not longer.
INSTANTIATE_TEST_SUITE_P(
    Answers, Misfits,
    ::testing::Values(
        Misfit{"Nest", "no button \"Nest\"; the buttons are 1 \"Realignment\", 2 \"Cancel\", 3 \"Next >\""},
        Misfit{"radio=all", "\"all\" could be 1 \"All Colors\" or 2 \"All except Black\"; type more of the label"},
        Misfit{"Next >>", "no button \"Next >>\"; the buttons are 1 \"Realignment\", 2 \"Cancel\", 3 \"Next >\""},
        // what was typed is shown as text, never as a terminal command
        Misfit{"\x1b[2J\r", "no button \"\\e[2J\"; the buttons are 1 \"Realignment\", 2 \"Cancel\", 3 \"Next >\""},
        Misfit{"0", "no button \"0\"; the buttons are 1 \"Realignment\", 2 \"Cancel\", 3 \"Next >\""},
        Misfit{"radio=4",
               "no radio button \"4\"; the radio buttons are 1 \"All Colors\", 2 \"All except Black\", 3 "
               "\"Black Only\""},
        Misfit{"#1=0", "picker \"#1\" takes a number from 1 to 7, not \"0\""},
        Misfit{"#1=four", "picker \"#1\" takes a number from 1 to 7, not \"four\""},
        Misfit{"#3=1", "no picker \"#3\"; the pickers are \"#1\" (or 1), \"#2\" (or 2)"}));

TEST(Answers, ApplyWritesOnlyTheChoices) {
    Parameter p = page();
    vorl::host::Choice choice = vorl::host::currentChoice(p);
    vorl::host::Error error;
    ASSERT_TRUE(vorl::app::resolveAnswer(p, "radio=3;#1=6;Cancel", &choice, &error)) << error.message;
    // This writes to kPickers itself. The checks after it are EXPECT, not ASSERT, so that a
    // failure still reaches the reset at the end.
    vorl::host::applyChoice(p, choice);
    EXPECT_EQ(p.selectedButton, 1);
    EXPECT_EQ(p.selectedRadioButton, 2);
    EXPECT_EQ(kPickers[0].value, 6);
    EXPECT_EQ(vorl::app::describeChoice(p, choice), "radio \"Black Only\", \"#1\"=6, \"#2\"=4, button \"Cancel\"");
    // Puts back the shared value 4, which the other tests expect whatever order they run in.
    kPickers[0].value = 4;
}

}  // namespace
