// The care rules read from histories: what counts as a cleaning and as a
// nozzle check, the 24-hour window, and the two thresholds.
#include <gtest/gtest.h>

#include "hostlib/run/care_advice.h"

namespace {

using vorl::host::HistoryEntry;
using namespace std::chrono_literals;

const auto kNow = std::chrono::system_clock::from_time_t(1205589909);

// A job `ago` before now: cleanings "C", checks "N" (pattern still bad),
// "G" (pattern good), "V" a cleaning on the virtual printer, "0" a cleaning
// cancelled before any byte, "A" an alignment.
std::vector<HistoryEntry> history(const std::string &jobs, std::chrono::seconds spacing = 10min) {
    std::vector<HistoryEntry> entries;
    auto time = kNow - spacing * static_cast<int>(jobs.size());
    for (const char job : jobs) {
        HistoryEntry e{time, "vorl", "head-cleaning", "", "/dev/usb/lp0", 4096, vorl::host::JobEnd::finished};
        if (job == 'N' || job == 'G') e.command = "nozzle-check";
        if (job == 'G') e.choices = vorl::host::kPatternGood;
        if (job == 'V') e.output = vorl::host::kVirtualPrinter;
        if (job == '0') e.bytes = 0;
        if (job == 'A') e.command = "head-alignment";
        entries.push_back(e);
        time += spacing;
    }
    return entries;
}

struct AdviceCase {
    const char *title;
    std::string jobs;
    bool confirm;
    bool rest;
    std::chrono::seconds spacing = 10min;
};

void PrintTo(const AdviceCase &c, std::ostream *out) { *out << c.title; }

class Advice : public ::testing::TestWithParam<AdviceCase> {};

TEST_P(Advice, BeforeCleaning) {
    const AdviceCase &c = GetParam();
    const vorl::host::CleaningAdvice advice = vorl::host::adviseBeforeCleaning(history(c.jobs, c.spacing), kNow);
    EXPECT_EQ(advice.confirm, c.confirm);
    EXPECT_EQ(advice.rest, c.rest);
    EXPECT_EQ(advice.message.empty(), !c.confirm);
}

INSTANTIATE_TEST_SUITE_P(Histories, Advice,
                         ::testing::Values(AdviceCase{"Nothing", "", false, false},
                                           AdviceCase{"OneCleaning", "C", false, false},
                                           AdviceCase{"TwoCleaningsNoCheck", "CC", true, false},
                                           AdviceCase{"CheckBetween", "CNC", false, false},
                                           AdviceCase{"AlignmentIsNoCheck", "CAC", true, false},
                                           AdviceCase{"VirtualAndEmptyDoNotCount", "CV0", false, false},
                                           AdviceCase{"OlderThanADay", "CC", false, false, 13h},
                                           AdviceCase{"FourWithBadChecks", "CNCNCNC", true, true},
                                           AdviceCase{"ThreeWithBadChecks", "CNCNC", false, false},
                                           AdviceCase{"GoodCheckStartsAgain", "CNCNCGC", false, false},
                                           AdviceCase{"GoodCheckThenTwo", "CCCGCC", true, false}));

TEST(Advice, MessagesSayHowMany) {
    EXPECT_EQ(vorl::host::adviseBeforeCleaning(history("CC"), kNow).message,
              "The print heads were cleaned 2 times within a day with no nozzle check since. Each cleaning spends "
              "ink: print a nozzle check first to see whether another is needed.");
    EXPECT_NE(vorl::host::adviseBeforeCleaning(history("CNCNCNC"), kNow).message.find("4 head cleanings within a day"),
              std::string::npos);
}

TEST(Advice, AfterCleaningNozzleCheckThenRest) {
    EXPECT_EQ(vorl::host::adviceAfterCleaning(history("C"), kNow),
              "Next, print a nozzle check to see whether the cleaning helped.");
    EXPECT_EQ(vorl::host::adviceAfterCleaning(history("CNCNC"), kNow),
              "Next, print a nozzle check to see whether the cleaning helped.");
    EXPECT_NE(vorl::host::adviceAfterCleaning(history("CNCNCNC"), kNow).find("let it rest for several hours"),
              std::string::npos);
}

}  // namespace
