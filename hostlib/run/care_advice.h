// Advice on the print heads' care, read from the maintenance history. The
// rules and their thresholds are all here:
//
// - A cleaning counts when it is a head cleaning (head-cleaning, clean)
//   whose bytes reached a real output (not the virtual printer) and that is
//   less than kCareWindow old; the history is read from its newest line back.
// - Confirm: kConfirmAfter cleanings with no nozzle check printed after them
//   (any nozzle-check that reached an output ends the count): the next one
//   is the third in a row without a look at the pattern. Interactive hosts
//   ask before cleaning, one-shot commands warn and go on.
// - Rest: kRestAfter cleanings with no nozzle check called good after them
//   (a nozzle-check with CHOICES kPatternGood ends the count; a check whose
//   pattern was still bad does not): more cleaning will not help, the ink
//   needs hours to soak into dried nozzles. The advice is to switch the
//   printer off and let it rest for several hours; hosts ask (or warn) the
//   same way.
// - After every cleaning the next step is a nozzle check; after the
//   kRestAfter-th, the rest.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "hostlib/userfiles/history.h"

namespace vorl::host {

inline constexpr std::chrono::hours kCareWindow{24};
inline constexpr int kConfirmAfter = 2;
inline constexpr int kRestAfter = 4;

struct CleaningAdvice {
    bool confirm = false;   // ask before cleaning (interactive), warn (one-shot)
    bool rest = false;      // the advice is to let the printer rest
    int withoutCheck = 0;   // cleanings in the window since the last nozzle check
    int withoutBetter = 0;  // cleanings in the window since the last good nozzle check
    std::string message;    // translated; empty when there is nothing to say
};

// What to tell before another cleaning, given the history (newest last).
CleaningAdvice adviseBeforeCleaning(const std::vector<HistoryEntry> &history,
                                    std::chrono::system_clock::time_point now);

// The line for the end of a cleaning run, given the history with that
// cleaning in it: the nozzle check as the next step, or the rest after the
// kRestAfter-th cleaning without a better pattern. Translated.
std::string adviceAfterCleaning(const std::vector<HistoryEntry> &history, std::chrono::system_clock::time_point now);

}  // namespace vorl::host
