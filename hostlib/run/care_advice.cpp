#include "hostlib/run/care_advice.h"

#include "hostlib/text/i18n.h"

namespace vorl::host {

namespace {

bool reachedPrinter(const HistoryEntry &entry) { return entry.bytes > 0 && entry.output != kVirtualPrinter; }

bool isCleaning(const HistoryEntry &entry) {
    return (entry.command == "head-cleaning" || entry.command == "clean") && reachedPrinter(entry);
}

bool isCheck(const HistoryEntry &entry) { return entry.command == "nozzle-check" && reachedPrinter(entry); }

struct Counts {
    int withoutCheck = 0;
    int withoutBetter = 0;
};

Counts count(const std::vector<HistoryEntry> &history, std::chrono::system_clock::time_point now) {
    Counts counts;
    bool checked = false;
    for (auto entry = history.rbegin(); entry != history.rend(); ++entry) {
        if (entry->time + kCareWindow <= now) break;
        if (isCheck(*entry)) {
            checked = true;
            if (entry->choices == kPatternGood) break;
        }
        if (isCleaning(*entry)) {
            ++counts.withoutBetter;
            if (!checked) ++counts.withoutCheck;
        }
    }
    return counts;
}

std::string restMessage(int cleanings) {
    return format(P_("%1$s head cleaning within a day has not made the pattern better. More cleaning now only spends "
                     "ink: switch the printer off and let it rest for several hours, then print a nozzle check.",
                     "%1$s head cleanings within a day have not made the pattern better. More cleaning now only "
                     "spends ink: switch the printer off and let it rest for several hours, then print a nozzle "
                     "check.",
                     static_cast<uint64_t>(cleanings)),
                  {std::to_string(cleanings)});
}

}  // namespace

CleaningAdvice adviseBeforeCleaning(const std::vector<HistoryEntry> &history,
                                    std::chrono::system_clock::time_point now) {
    const Counts counts = count(history, now);
    CleaningAdvice advice;
    advice.withoutCheck = counts.withoutCheck;
    advice.withoutBetter = counts.withoutBetter;
    if (counts.withoutBetter >= kRestAfter) {
        advice.confirm = true;
        advice.rest = true;
        advice.message = restMessage(counts.withoutBetter);
    } else if (counts.withoutCheck >= kConfirmAfter) {
        advice.confirm = true;
        advice.message = format(
            P_("The print heads were cleaned %1$s time within a day with no nozzle check since. Each cleaning spends "
               "ink: print a nozzle check first to see whether another is needed.",
               "The print heads were cleaned %1$s times within a day with no nozzle check since. Each cleaning "
               "spends ink: print a nozzle check first to see whether another is needed.",
               static_cast<uint64_t>(counts.withoutCheck)),
            {std::to_string(counts.withoutCheck)});
    }
    return advice;
}

std::string adviceAfterCleaning(const std::vector<HistoryEntry> &history, std::chrono::system_clock::time_point now) {
    const Counts counts = count(history, now);
    if (counts.withoutBetter >= kRestAfter) return restMessage(counts.withoutBetter);
    return _("Next, print a nozzle check to see whether the cleaning helped.");
}

}  // namespace vorl::host
