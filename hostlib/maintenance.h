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

#include "hostlib/error.h"
#include "hostlib/printer_output.h"
#include "hostlib/session.h"
#include "vorl.h"

namespace vorl::host {

enum class MaintenanceTask { clean, nozzleCheck, alignmentSheet, setAlignment };
enum class CleanHeads { all, black, color };

// Alignment passes: 1 vertical (five settings), 2 black horizontal and
// 3 color horizontal (one setting each). Values are picker values 1..7.
inline constexpr int kAlignmentPassCount = 3;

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

// One click on one page.
struct Click {
    int step = 1;                      // the wizard's page, from 1 (for messages and checks)
    int32_t buttonCount = 0;           // the page as it must be: buttons,
    int32_t pickerCount = 0;           // pickers,
    int32_t radioCount = 0;            // radio buttons
    int32_t button = 0;                // the button clicked
    int32_t radio = -1;                // written first when >= 0
    std::vector<int32_t> pickers;      // written first, from picker 0
    bool withheld = false;             // its bytes do not reach the printer
    int32_t status = STATUS_CONTINUE;  // what the click must report
};

struct MaintenancePlan {
    int32_t commandId = 0;  // the command whose first page the clicks start on
    std::vector<Click> clicks;
    int sheetPass = 0;  // the alignment pass whose sheet the clicks print (withheld or not)
};

MaintenancePlan planMaintenance(const MaintenanceRequest &request);

// Performs the plan through the toolkit's wizard driver: every click's
// bytes go through send, or through withheld when the click says so. Checks
// every page before writing it and puts every written page back as it was
// afterwards. False with *error when the plug-in's pages differ from the
// plan or a click ends otherwise than planned (plugin), or a write failed
// (printer). output is the kind of output send writes to: on a printer a
// horizontal pass whose sheet data is the stand-in or empty is refused
// (usage, checkSheetData) before anything is sent. A stop request (stop_request.h) lets
// the job under way finish and ends the run: false with kind cancelled.
bool performMaintenance(Session &session, const MaintenancePlan &plan, VorlWriteCallback send,
                        VorlWriteCallback withheld, OutputKind output, Error *error);

// A write callback that accepts and drops everything: the usual "withheld".
VorlWriteCallback discardingWriter();

}  // namespace vorl::host
