/*
 * Turns a person's or a CUPS command's words into a MaintenanceRequest, the request into a plan of
 * clicks, and plays that plan through the wizard driver. The parsing functions check passes and
 * values, so the later steps can index by pass. performMaintenance() checks the sheet data, then
 * lets a PlanChooser answer each page with the next planned click. The chooser stops the run
 * itself when the clicks run out, so a cancelled run can be a success; the code after the drive
 * tells that case from a real stop or failure.
 */
#include "hostlib/run/maintenance.h"

#include <cstdio>

#include "hostlib/session/choice.h"
#include "hostlib/run/command_file.h"
#include "hostlib/text/i18n.h"
#include "hostlib/session/resources.h"
#include "hostlib/session/stand_in.h"
#include "hostlib/text/status_names.h"
#include "hostlib/run/wizard_run.h"

namespace vorl::host {

namespace {

// A word from the user, safe to show: bytes outside printable ASCII as \xNN.
std::string shown(std::string_view word) {
    std::string out;
    for (const char c : word) {
        // The cast keeps bytes from 0x80 up from being negative where char is signed; a newline
        // comes out as \x0A and byte 0xC3 as \xC3.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            // Room for the backslash, the x, two digits and the terminating null.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        }
    }
    return out;
}

// Accepts exactly one digit from 1 to kAlignmentPassCount, so "", "01" and "2 " are all usage
// errors. Callers rely on this range when they index alignmentPasses().
std::optional<int> readPass(std::string_view pass, Error *error) {
    if (pass.size() == 1 && pass[0] >= '1' && pass[0] <= '0' + kAlignmentPassCount) return pass[0] - '0';
    fail(error, ErrorKind::usage,
         format(_("alignment pass \"%1$s\": use 1 (vertical), 2 (black horizontal) or 3 (color horizontal)"),
                {shown(pass)}));
    return std::nullopt;
}

// The pass's name as the messages give it.
std::string passName(int pass) {
    switch (pass) {
        case 1:
            return _("vertical");
        case 2:
            return _("black horizontal");
        default:
            return _("color horizontal");
    }
}

}  // namespace

// Never fails: a head name it does not know becomes a cleaning of all heads with a note saying so.
// The note stays empty in the other cases, which is how strictCleanRequest() recognises an unknown
// name.
MaintenanceRequest cleanRequest(std::string_view heads) {
    MaintenanceRequest request;
    request.task = MaintenanceTask::clean;
    if (heads.empty() || sameCommandName(heads, "all")) {
        request.heads = CleanHeads::all;
    } else if (sameCommandName(heads, "black")) {
        request.heads = CleanHeads::black;
    } else if (sameCommandName(heads, "color")) {
        request.heads = CleanHeads::color;
    } else {
        request.heads = CleanHeads::all;
        request.note = format(_("the printer cannot clean \"%1$s\" alone; cleaning all heads"), {shown(heads)});
    }
    return request;
}

std::optional<MaintenanceRequest> strictCleanRequest(std::string_view heads, Error *error) {
    MaintenanceRequest request = cleanRequest(heads);
    // A note means that cleanRequest() fell back to all heads; here that is refused instead of
    // carried out.
    if (!request.note.empty()) {
        fail(error, ErrorKind::usage, format(_("heads \"%1$s\": use all, black or color"), {shown(heads)}));
        return std::nullopt;
    }
    return request;
}

// Relies on the default values of MaintenanceRequest describing a nozzle check, so a change to
// those defaults changes this request too.
MaintenanceRequest nozzleCheckRequest() { return MaintenanceRequest{}; }

std::optional<MaintenanceRequest> alignmentSheetRequest(std::string_view pass, Error *error) {
    const std::optional<int> number = readPass(pass, error);
    if (!number) return std::nullopt;
    MaintenanceRequest request;
    request.task = MaintenanceTask::alignmentSheet;
    request.pass = *number;
    return request;
}

// Values may come as separate words, joined by commas, or both: "3,4" and "5" give 3, 4, 5. Their
// number is checked only after all words are read, so a bad value is reported before a wrong
// count.
std::optional<MaintenanceRequest> setAlignmentRequest(std::string_view pass, const std::vector<std::string> &values,
                                                      Error *error) {
    const std::optional<int> number = readPass(pass, error);
    if (!number) return std::nullopt;
    MaintenanceRequest request;
    request.task = MaintenanceTask::setAlignment;
    request.pass = *number;
    for (const std::string &word : values) {
        size_t at = 0;
        // For "3,4" the first round reads "3" and sets at to 2; the second finds no comma, takes
        // the end as one, reads "4" and sets at to 4, past the size, which ends the loop.
        while (at <= word.size()) {
            const size_t comma = std::min(word.find(',', at), word.size());
            const std::string_view value = std::string_view(word).substr(at, comma - at);
            at = comma + 1;
            // Empty pieces are skipped, so "3,,4," gives the same values as "3,4".
            if (value.empty()) continue;
            if (value.size() != 1 || value[0] < '1' || value[0] > '7') {
                fail(error, ErrorKind::usage,
                     format(_("alignment value \"%1$s\": each value is 1 to 7"), {shown(value)}));
                return std::nullopt;
            }
            request.values.push_back(value[0] - '0');
        }
    }
    // The pass is 1-based and the table 0-based. The pass's picker count decides how many values
    // are needed, one for each picker.
    const auto wanted = static_cast<size_t>(alignmentPasses()[static_cast<size_t>(request.pass - 1)].pickers);
    if (request.values.size() != wanted) {
        const std::string passText = std::to_string(request.pass);
        const std::string given = std::to_string(request.values.size());
        fail(error, ErrorKind::usage,
             wanted == 1 ? format(_("alignment pass %1$s takes one value 1 to 7, not %2$s"), {passText, given})
                         : format(_("alignment pass %1$s takes %2$s values 1 to 7, not %3$s"),
                                  {passText, std::to_string(wanted), given}));
        return std::nullopt;
    }
    return request;
}

std::string describe(const MaintenanceRequest &request) {
    switch (request.task) {
        case MaintenanceTask::clean:
            return request.heads == CleanHeads::black   ? _("head cleaning, black only")
                   : request.heads == CleanHeads::color ? _("head cleaning, all colors except black")
                                                        : _("head cleaning, all colors");
        case MaintenanceTask::nozzleCheck:
            return _("nozzle check pattern");
        case MaintenanceTask::alignmentSheet:
            return format(_("alignment sheet, pass %1$s (%2$s)"),
                          {std::to_string(request.pass), passName(request.pass)});
        case MaintenanceTask::setAlignment: {
            std::string text = format(_("alignment settings, pass %1$s (%2$s):"),
                                      {std::to_string(request.pass), passName(request.pass)});
            for (const int32_t value : request.values) text += " " + std::to_string(value);
            return text;
        }
    }
    // Reached only by a task value outside the enumeration.
    return {};
}

// The outcome is told by the command's kind, not by an error: maintenance carries a request to
// run, while refused, unanswerable and unknown carry a message. Names are compared with
// sameCommandName(), and extra arguments are refused rather than ignored.
CupsCommand readCupsCommand(std::string_view name, const std::vector<std::string> &args) {
    CupsCommand command;
    // Fills in the enclosing command and returns a copy, so each branch can refuse in one return
    // statement.
    auto refuse = [&](std::string message) {
        command.kind = CupsCommandKind::refused;
        command.message = std::move(message);
        return command;
    };
    auto noArgs = [&](std::string_view what) { return refuse(format(_("%1$s takes no arguments"), {what})); };
    Error error;
    if (sameCommandName(name, "Clean")) {
        if (args.size() > 1) return refuse(_("Clean takes one color name (all, black or color)"));
        // Uses the lenient form: an unknown color name still leads to a cleaning of all heads,
        // with the reason in request.note.
        command.request = cleanRequest(args.empty() ? std::string_view() : std::string_view(args[0]));
    } else if (sameCommandName(name, "PrintSelfTestPage")) {
        if (!args.empty()) return noArgs("PrintSelfTestPage");
        command.request = nozzleCheckRequest();
    } else if (sameCommandName(name, "PrintAlignmentPage")) {
        if (args.size() > 1) return refuse(_("PrintAlignmentPage takes one pass (1, 2 or 3)"));
        // Without an argument the pass is 1.
        const std::optional<MaintenanceRequest> request = alignmentSheetRequest(args.empty() ? "1" : args[0], &error);
        if (!request) return refuse(error.message);
        command.request = *request;
    } else if (sameCommandName(name, "SetAlignment")) {
        if (args.empty()) return refuse(_("SetAlignment takes a pass (1, 2 or 3) and its values 1 to 7"));
        // The first argument is the pass and the rest are its values, which may themselves hold
        // commas.
        const std::optional<MaintenanceRequest> request =
            setAlignmentRequest(args[0], std::vector<std::string>(args.begin() + 1, args.end()), &error);
        if (!request) return refuse(error.message);
        command.request = *request;
    } else if (sameCommandName(name, "ReportLevels") || sameCommandName(name, "ReportStatus") ||
               sameCommandName(name, "AutoConfigure")) {
        // Kept apart from unknown: these names are recognised, but nothing is done for them.
        command.kind = CupsCommandKind::unanswerable;
        command.message =
            format(_("%1$s: the printer cannot report back through this filter; nothing done"), {shown(name)});
        return command;
    } else {
        command.kind = CupsCommandKind::unknown;
        command.message =
            format(_("unknown command \"%1$s\" skipped; this filter runs %2$s"), {shown(name), kCupsCommands});
        return command;
    }
    // Only branches that filled in command.request get this far; the others have returned already.
    command.kind = CupsCommandKind::maintenance;
    return command;
}

// Passes 2 and 3 depend on sheet data, black for 2 and color for 3; every other request passes at
// once. Printing the sheet and setting its values are held to the same test.
bool checkSheetData(const MaintenanceRequest &request, const std::string &sheetBlack, const std::string &sheetColor,
                    Error *error) {
    const bool horizontal =
        (request.task == MaintenanceTask::alignmentSheet || request.task == MaintenanceTask::setAlignment) &&
        request.pass > 1;
    if (!horizontal) return true;
    const std::string &path = request.pass == 2 ? sheetBlack : sheetColor;
    const std::string needs = request.pass == 2 ? _("pass 2 needs the printer's own black sheet data")
                                                : _("pass 3 needs the printer's own color sheet data");
    if (isStandInSheet(path)) {
        return fail(error, ErrorKind::usage,
                    format(_("%1$s; %2$s is the shipped stand-in, which aligns nothing: nothing was sent"),
                           {needs, shown(path)}));
    }
    if (isEmptySheet(path)) {
        return fail(
            error, ErrorKind::usage,
            format(_("%1$s; %2$s is empty (0 bytes), which aligns nothing: nothing was sent"), {needs, shown(path)}));
    }
    Error why;
    if (checkResourceFile(path, &why)) return true;
    return fail(error, ErrorKind::usage,
                format(_("%1$s; %2$s: %3$s: nothing was sent"), {needs, shown(path), why.message}));
}

// Plans whose sheetPass is 1 or less need no sheet data, and roles other than printer and file are
// let through unchecked.
bool checkPlanSheets(const MaintenancePlan &plan, const Resources &resources, OutputRole role, Error *error) {
    // Shipped stand-in or empty sheet data never reaches a printer, nor a
    // file that may be sent to one.
    if ((role != OutputRole::printer && role != OutputRole::file) || plan.sheetPass <= 1) return true;
    // Only the pass matters to checkSheetData() here; the task is set so that passes 2 and 3 count
    // as horizontal ones.
    MaintenanceRequest request;
    request.task = MaintenanceTask::alignmentSheet;
    request.pass = plan.sheetPass;
    return checkSheetData(request, resources.sheetBlack, resources.sheetColor, error);
}

// Expects a request that the functions above have already checked, since the pass and values are
// handed on as they are.
MaintenancePlan planMaintenance(const MaintenanceRequest &request) {
    switch (request.task) {
        case MaintenanceTask::clean:
            return cleaningPlan(request.heads == CleanHeads::black   ? kRadioBlackOnly
                                : request.heads == CleanHeads::color ? kRadioAllExceptBlack
                                                                     : kRadioAllColors);
        case MaintenanceTask::nozzleCheck:
            return nozzleCheckPlan();
        case MaintenanceTask::alignmentSheet:
            return alignmentSheetPlan(request.pass);
        case MaintenanceTask::setAlignment:
            return setAlignmentPlan(request.pass, request.values);
    }
    return {};
}

namespace {

std::string pageName(const MaintenancePlan &plan, const Click &click) {
    return "page " + std::to_string(click.step) + " of command " + std::to_string(plan.commandId);
}

// Gives the plan's clicks in order, each after checking that the page is the
// one the plan expects, then stops the run.
class PlanChooser : public Chooser {
public:
    // Keeps a reference, so the plan must outlive the chooser.
    explicit PlanChooser(const MaintenancePlan &plan) : plan_(plan) {}

    std::optional<Choice> choose(const PageAt &at, Error *error) override {
        // Asked for a choice with no click left, it ends the run with a cancelled error and sets
        // ended_, by which performMaintenance() tells this planned stop from a stop request.
        if (next_ == plan_.clicks.size()) {
            withheld_ = false;
            ended_ = true;
            fail(error, ErrorKind::cancelled, "the plan ends here");
            return std::nullopt;
        }
        const Click &click = plan_.clicks[next_];
        const Parameter &page = *at.page;
        // All counts must match and the needed arrays must exist before a choice is built, because
        // the planned button, radio and pickers make sense only on that exact page. On a mismatch
        // next_ stays put, so clicked() does not count the page.
        if (at.command->id != plan_.commandId || page.buttonCount != click.buttonCount || page.buttons == nullptr ||
            page.pickerCount != click.pickerCount || (click.pickerCount > 0 && page.pickers == nullptr) ||
            page.radioButtonCount != click.radioCount || (click.radioCount > 0 && page.radioButtons == nullptr)) {
            fail(error, ErrorKind::plugin,
                 pageName(plan_, click) + " is not the page this maintenance request expects");
            return std::nullopt;
        }
        ++next_;
        withheld_ = click.withheld;
        // Starts from the page's present selection and overrides only what the plan names; a
        // negative radio keeps the one already selected.
        Choice choice = currentChoice(page);
        choice.button = click.button;
        if (click.radio >= 0) choice.radio = click.radio;
        for (size_t i = 0; i < click.pickers.size(); ++i) choice.pickers[i] = click.pickers[i];
        return choice;
    }

    // performMaintenance checks the plan's sheet before it starts.
    bool checkedSheets() const override { return true; }
    // Answers for the click last given by choose(), so its value can change from page to page.
    bool withholds() const override { return withheld_; }
    size_t clicked() const { return next_; }
    // True when the run stopped because the plan had no click left.
    bool ended() const { return ended_; }

private:
    const MaintenancePlan &plan_;
    size_t next_ = 0;
    bool ended_ = false;
    bool withheld_ = false;
};

}  // namespace

// Runs the plan's wizard to the planned end and judges how it got there. There are two good
// endings: the plan runs out of clicks on a page that continues, or the last click ends the wizard
// with the planned status.
bool performMaintenance(Session &session, const MaintenancePlan &plan, JobState &job, OutputRole role, Error *error) {
    CommandHandler *start = session.byId(plan.commandId);
    if (start == nullptr) {
        return fail(error, ErrorKind::plugin, "the plug-in lists no command " + std::to_string(plan.commandId));
    }
    // Has to come before the drive, because PlanChooser reports its sheets as already checked.
    if (!checkPlanSheets(plan, session.resources(), role, error)) return false;
    PlanChooser chooser(plan);
    Outcome outcome;
    Error stopped;
    bool ended = false;
    {
        // Every page written goes back as it was when the run ends.
        RestoringObserver restoring;
        ended = driveWizard(session, *start, chooser, restoring, job, role, &outcome, &stopped);
    }
    const bool allClicked = chooser.clicked() == plan.clicks.size();
    // Tested before the comparison with the plan, so that an output failure is reported as a
    // printer error and not as a plug-in that strayed from the plan.
    if (ended && outcome.status == STATUS_STREAM_ERROR) {
        const Click &click = plan.clicks[chooser.clicked() - 1];
        return fail(error, ErrorKind::printer,
                    format(_("the printer stopped taking the bytes of page %1$s of command %2$s"),
                           {std::to_string(click.step), std::to_string(plan.commandId)}));
    }
    // A stop request ends the run cancelled before the plan does.
    if (!ended && (stopped.kind != ErrorKind::cancelled || !chooser.ended())) {
        // Passes on the driver's own error, which covers a page mismatch from the chooser as well
        // as a stop request that came before the plan ran out.
        if (error != nullptr) *error = std::move(stopped);
        return false;
    }
    // With two clicks whose last status is STATUS_CONTINUE, the third call to choose() cancels the
    // run: ended is false, both clicks were given, and the run is as planned. If the last status
    // is STATUS_FINISH instead, ended must be true and outcome.status must equal it.
    const int32_t expected = plan.clicks.empty() ? STATUS_NONE : plan.clicks.back().status;
    // Either the plan stopped on the page after its last click, or its last
    // click ended the wizard with the status planned.
    const bool asPlanned = allClicked && (!ended ? expected == STATUS_CONTINUE : outcome.status == expected);
    if (!asPlanned) {
        const Click &click = plan.clicks[chooser.clicked() == 0 ? 0 : chooser.clicked() - 1];
        return fail(error, ErrorKind::plugin,
                    pageName(plan, click) + " ended the wizard with status " + statusName(outcome.status) +
                        " where the maintenance request expects " + statusName(click.status));
    }
    return true;
}

}  // namespace vorl::host
