// The one-shot maintenance requests (clean the heads, print the nozzle check
// pattern, print an alignment sheet, write alignment settings) and the one
// mapping of each onto the plug-in's wizard pages: which command to start,
// which button to click on each page by its index (never by its label, so
// the bytes do not depend on the language), which radio button and picker
// values to write first, and which clicks' bytes are withheld from the
// printer. The CUPS filter and the program's maintenance commands both read
// requests and run plans through here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostlib/core/error.h"
#include "hostlib/run/job_state.h"
#include "hostlib/outputs/printer_output.h"
#include "hostlib/session/printer_profile.h"
#include "hostlib/session/session.h"
#include "vorl.h"

namespace vorl::host {

enum class MaintenanceTask { clean, nozzleCheck, alignmentSheet, setAlignment };
enum class CleanHeads { all, black, color };

struct MaintenanceRequest {
    MaintenanceTask task = MaintenanceTask::nozzleCheck;
    CleanHeads heads = CleanHeads::all;  // clean
    int pass = 1;                        // alignmentSheet, setAlignment
    std::vector<int32_t> values;         // setAlignment: 5 for pass 1, else 1
    std::string note;                    // said before running, e.g. a color cleaned as all heads
};

// "all", "black", "color" in any letter case, or empty for all; any other
// color name cleans all heads (the printer cleans no single color), with
// a note saying so.
MaintenanceRequest cleanRequest(std::string_view heads);
// The same for a person at a prompt, where a typo must not spend ink: any
// word but all, black and color (or empty) is refused (kind usage).
std::optional<MaintenanceRequest> strictCleanRequest(std::string_view heads, Error *error);
MaintenanceRequest nozzleCheckRequest();
// pass "1", "2" or "3".
std::optional<MaintenanceRequest> alignmentSheetRequest(std::string_view pass, Error *error);
// values: the words after the pass, each holding values separated by commas
// ("4 4 4 4 4", "4,4,4,4,4", "4, 4,4 4 4").
std::optional<MaintenanceRequest> setAlignmentRequest(std::string_view pass, const std::vector<std::string> &values,
                                                      Error *error);

// "head cleaning, black only", "alignment sheet, pass 2 (black horizontal)".
std::string describe(const MaintenanceRequest &request);

// How a CUPS command file's command is answered.
enum class CupsCommandKind {
    maintenance,   // request is filled
    unanswerable,  // needs an answer from the printer: a warning, success
    unknown,       // not a command of this filter: a warning, skipped
    refused,       // a maintenance command with bad arguments: an error
};
struct CupsCommand {
    CupsCommandKind kind = CupsCommandKind::unknown;
    MaintenanceRequest request;
    std::string message;  // why, for unanswerable, unknown and refused
};
// The commands a maintenance queue lists in its printer-commands.
inline constexpr std::string_view kCupsCommands = "Clean PrintSelfTestPage PrintAlignmentPage SetAlignment";
CupsCommand readCupsCommand(std::string_view name, const std::vector<std::string> &args);

// A horizontal pass needs the printer's own sheet data: false (kind usage)
// when the slot's file is the shipped stand-in or cannot be read. Other
// requests pass.
bool checkSheetData(const MaintenanceRequest &request, const std::string &sheetBlack, const std::string &sheetColor,
                    Error *error);

MaintenancePlan planMaintenance(const MaintenanceRequest &request);

// The stand-in rule for a plan, which needs no printer: on an output whose
// role is printer or file, a plan that sends a horizontal pass's sheet
// needs the printer's own sheet data (checkSheetData). The job runner asks
// it before the output is opened or announced.
bool checkPlanSheets(const MaintenancePlan &plan, const Resources &resources, OutputRole role, Error *error);

// Performs the plan through the toolkit's wizard driver, the bytes going
// through job (a click marked withheld has its bytes counted and dropped).
// Checks every page before writing it and puts every written page back as
// it was afterwards. False with *error when the plug-in's pages differ from
// the plan or a click ends otherwise than planned (plugin), or a write
// failed (printer). role is what job's output is to the safety rules: on a
// printer or a file a horizontal pass whose sheet data is the stand-in or empty is
// refused (usage, checkSheetData) before anything is sent. A stop request
// (stop_request.h) lets the job under way finish and ends the run: false
// with kind cancelled. Hosts reach it through the job runner.
bool performMaintenance(Session &session, const MaintenancePlan &plan, JobState &job, OutputRole role, Error *error);

}  // namespace vorl::host
