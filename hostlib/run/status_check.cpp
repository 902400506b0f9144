/*
 * Works out what a job would use up and whether the printer's last known state speaks against it.
 * planSpend and clickSpend classify a plan or a click, StatusCheck::read fetches and keeps a
 * status, and allow turns that status into an objection and settles it by the run's rule. read has
 * to come first, since allow lets a job through when no status is held. Both share said_: a note
 * or objection recorded there is not raised again in the run.
 */
#include "hostlib/run/status_check.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "hostlib/status/status_readers.h"
#include "hostlib/text/i18n.h"
#include "hostlib/text/visible_text.h"

namespace vorl::host {

namespace {

// The reasons that speak against a job, by their keyword without its suffix.
enum class Against { paperOut, stopped, offline, open, notAccepting, inkEmpty, inkLow };

struct ReasonRule {
    std::string_view keyword;
    Against against;
};
// Keywords are compared whole with what reasonBase returns, so a new reason needs its own row.
// Several rows may share a value, because statusObjection keeps each value once.
constexpr std::array<ReasonRule, 11> kReasons{{
    {"media-empty", Against::paperOut},
    {"media-needed", Against::paperOut},
    {"door-open", Against::open},
    {"cover-open", Against::open},
    {"paused", Against::stopped},
    {"stopped", Against::stopped},
    {"offline", Against::offline},
    {"marker-supply-empty", Against::inkEmpty},
    {"toner-empty", Against::inkEmpty},
    {"marker-supply-low", Against::inkLow},
    {"toner-low", Against::inkLow},
}};

// Ink reasons count for a cleaning alone, the others for a printed page alone: an open door does
// not hold back a cleaning, nor a low ink a nozzle check. Spend::nothing matches no reason.
bool spendsOn(Against against, Spend spend) {
    const bool ink = against == Against::inkEmpty || against == Against::inkLow;
    return spend == Spend::ink ? ink : spend == Spend::paper && !ink;
}

std::string sentence(Against against) {
    switch (against) {
        case Against::paperOut:
            return _("The printer is out of paper.");
        case Against::stopped:
            return _("The printer is stopped.");
        case Against::offline:
            return _("The printer is off-line.");
        case Against::open:
            return _("A door or cover of the printer is open.");
        case Against::notAccepting:
            return _("The printer is not accepting jobs.");
        case Against::inkEmpty:
            return _("A cleaning uses ink; the printer reports an ink empty.");
        case Against::inkLow:
            return _("A cleaning uses ink; the printer reports an ink low.");
    }
    return {};
}

// A supply in percent at or below its low level (kDefaultLowLevel without one).
bool isLow(const Supply &supply) {
    // The boundary itself counts as low: without a lowLevel, 10 is low and 11 is not; with a
    // lowLevel of 20, 20 is low.
    return supply.meaning == LevelMeaning::percent && supply.level <= supply.lowLevel.value_or(kDefaultLowLevel);
}

}  // namespace

// Collects the reasons first and words them afterwards, so a condition told twice gives one
// sentence. For paper, a stopped state with the reasons "paused" and "media-empty" gives "The
// printer is stopped. The printer is out of paper."
std::string statusObjection(const PrinterStatus &status, Spend spend) {
    if (spend == Spend::nothing) return {};
    std::vector<Against> found;
    const auto add = [&](Against against) {
        if (spendsOn(against, spend) && std::find(found.begin(), found.end(), against) == found.end())
            found.push_back(against);
    };
    // accepting is optional, and an unset value does not equal false, so a printer that does not
    // tell raises no objection.
    if (status.accepting == false) add(Against::notAccepting);
    if (status.state == PrinterState::stopped) add(Against::stopped);
    for (const std::string &reason : status.reasons) {
        ReasonSeverity severity = ReasonSeverity::report;
        const std::string_view base = reasonBase(reason, &severity);
        for (const ReasonRule &rule : kReasons) {
            if (rule.keyword == base) add(rule.against);
        }
    }
    std::string text;
    const auto say = [&text](const std::string &line) { text += (text.empty() ? "" : " ") + line; };
    // A supply named says more than a reason does: the supplies first.
    bool named = false;
    if (spend == Spend::ink) {
        for (const Supply &supply : status.supplies) {
            if (!isLow(supply)) continue;
            named = true;
            say(supply.level == 0 ? format(_("A cleaning uses ink; %1$s is empty."), {visibleText(supply.name)})
                                  : format(_("A cleaning uses ink; %1$s is at %2$s%%."),
                                           {visibleText(supply.name), std::to_string(supply.level)}));
        }
    }
    for (const Against against : found) {
        // The general ink sentences would only repeat a named supply: Cyan at 4 with
        // marker-supply-low gives just the sentence about Cyan.
        if (named && (against == Against::inkEmpty || against == Against::inkLow)) continue;
        say(sentence(against));
    }
    return text;
}

Spend planSpend(const MaintenancePlan &plan) {
    if (plan.commandId == kHeadCleaningId) return Spend::ink;
    if (plan.commandId == kNozzleCheckId) return Spend::paper;
    // An alignment sheet is printed unless its bytes are withheld (the
    // settings written from a sheet printed before).
    const bool withheld =
        std::any_of(plan.clicks.begin(), plan.clicks.end(), [](const Click &click) { return click.withheld; });
    // A sheetPass of 0, or a single withheld click, is enough to make an alignment plan spend
    // nothing.
    return plan.commandId == kHeadAlignmentId && plan.sheetPass > 0 && !withheld ? Spend::paper : Spend::nothing;
}

Spend clickSpend(const PageAt &at, const Choice &choice, uint64_t bytes) {
    // Tested before the command, so even the cleaning's Start spends nothing when it writes no
    // bytes.
    if (bytes == 0) return Spend::nothing;
    const int32_t id = at.command->id;
    if (id == kHeadCleaningId)
        return at.step == 1 && choice.button == kCleaningStartButton ? Spend::ink : Spend::nothing;
    if ((id == kNozzleCheckId || id == kHeadAlignmentId) && at.page->pickerCount == 0) return Spend::paper;
    return Spend::nothing;
}

// target_ is declared before settings_, so it reads settings.printer before the move takes
// settings away; the member order has to stay. A printer named in the settings switches the check
// on whatever its role.
StatusCheck::StatusCheck(const OutputTarget &output, StatusSettings settings)
    : target_(settings.printer.value_or(output)), settings_(std::move(settings)) {
    const OutputRole role = plannedRole(target_);
    applies_ = settings_.printer.has_value() || role == OutputRole::printer || role == OutputRole::virtualPrinter;
    if (!settings_.read) {
        settings_.read = [](const OutputTarget &target, Error *error) {
            return readPrinterStatus(target, StatusAsk{kJobStatusLimit, {}}, error);
        };
    }
}

bool StatusCheck::read(const std::function<void(const std::string &)> &notice, Error *error) {
    if (!applies_ || unreadable_) return true;
    ++reads_;
    const auto note = [&](const std::string &line) {
        // The line is recorded even when there is no notice to pass it to.
        if (said_.insert(line).second && notice) notice(line);
    };
    Error why;
    std::optional<PrinterStatus> status = settings_.read(target_, &why);
    if (!status) {
        // Only a cancelled reading ends the run. After any other failure an earlier status_ stays
        // in place, and allow goes on judging by it.
        if (why.kind == ErrorKind::cancelled) return fail(error, why.kind, why.message);
        unreadable_ = true;
        note(format(_("The printer's status could not be read (%1$s); the job is sent without a look at it."),
                    {why.message}));
        return true;
    }
    // Files and pipes have none: nothing to say of it before a job.
    if (status->source == StatusSource::none) return true;
    for (const std::string &line : status->notes) note(format(_("Note: %1$s"), {line}));
    // accepting counts as soon as it has a value, so a bare "true" is enough to replace the
    // earlier reading.
    const bool saysNothing = status->state == PrinterState::unknown && status->reasons.empty() &&
                             status->supplies.empty() && !status->accepting.has_value();
    if (!saysNothing || !status_) status_ = std::move(status);
    return true;
}

std::optional<bool> StatusCheck::allow(Spend spend, const StatusQuestion &ask,
                                       const std::function<void(const std::string &)> &notice, Error *error) {
    if (!applies_ || spend == Spend::nothing) return true;
    // Cleared before status_ is tested, so a cleaning without a known status does not keep the
    // levels of an earlier one. The new levels are stored before the rule decides, so they are
    // there even if the cleaning is then refused.
    if (spend == Spend::ink) cleaningLevels_.clear();
    if (!status_) return true;
    if (spend == Spend::ink) {
        for (const Supply &supply : status_->supplies) {
            if (supply.meaning == LevelMeaning::percent) cleaningLevels_.push_back({supply.name, supply.level});
        }
    }
    const std::string objection = statusObjection(*status_, spend);
    // The whole text is the key: after a yes to Cyan at 4%, a later reading of 3% makes a
    // different text and is raised again.
    if (objection.empty() || said_.count(objection) != 0) return true;
    switch (settings_.rule) {
        case StatusRule::warn: {
            said_.insert(objection);
            const std::string line = format(_("%1$s Sent anyway."), {objection});
            if (settings_.warnings) {
                settings_.warnings(line);
            } else if (notice) {
                notice(format(_("warning: %1$s"), {line}));
            }
            return true;
        }
        case StatusRule::refuse:
            fail(error, ErrorKind::printerStatus,
                 format(_("%1$s Nothing was sent; --ignore-status sends it anyway."), {objection}));
            return std::nullopt;
        case StatusRule::ask:
            break;
    }
    // Without an ask function the answer is no. Only a yes is recorded, so the same objection is
    // asked again after a no.
    const std::optional<bool> yes = ask ? ask(objection, error) : std::optional<bool>(false);
    if (yes && *yes) said_.insert(objection);
    return yes;
}

}  // namespace vorl::host
