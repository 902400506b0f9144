// What the hosts know about this plug-in's pages, in one place: the command
// ids and their names, the head cleaning's radio buttons, the alignment
// passes and the pages that print their sheets, the click plans of the
// maintenance requests, and the marker of the shipped stand-in sheet data.
// The driver (wizard_run.h), the one-shot commands, the CUPS filter and the
// web wizard all read it from here; nothing else hard-codes a page.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "vorl.h"

namespace vorl::host {

inline constexpr int32_t kNozzleCheckId = 1;
inline constexpr int32_t kHeadCleaningId = 2;
inline constexpr int32_t kHeadAlignmentId = 3;

struct CommandProfile {
    int32_t id;
    std::string_view slug;   // the language-independent name: "head-cleaning"
    std::string_view alias;  // a shorter one a person may type: "cleaning"
};
std::span<const CommandProfile> commandProfiles();
// "nozzle-check" for id 1; "command" for an id the table lacks.
std::string_view commandSlug(int32_t id);

// The head cleaning's first page: its radio buttons, in list order.
inline constexpr int32_t kRadioAllColors = 0;
inline constexpr int32_t kRadioAllExceptBlack = 1;
inline constexpr int32_t kRadioBlackOnly = 2;
inline constexpr int32_t kCleaningRadioCount = 3;
// The head cleaning's first page: its Start button (the one that cleans).
inline constexpr int32_t kCleaningStartButton = 1;
// The nozzle check's pattern page: Finish (the pattern is good), beside Clean.
inline constexpr int32_t kPatternPageStep = 2;
inline constexpr int32_t kPatternGoodButton = 1;
// The head cleaning's choice as the history names it: "black only".
const char *cleaningChoiceName(int32_t radio);

// Alignment passes: 1 vertical (five settings), 2 black horizontal and
// 3 color horizontal (one setting each), each value a picker value 1..7.
struct AlignmentPass {
    int number;
    int32_t pickers;   // settings read off its sheet
    const char *name;  // "black horizontal", as messages name the pass
};
std::span<const AlignmentPass> alignmentPasses();
inline constexpr int kAlignmentPassCount = 3;

// The stand-in sheet data shipped with the program begins with "DEMO " and
// carries this mark within its first bytes; the printer's own data is
// binary and never does.
inline constexpr std::string_view kStandInLead = "DEMO ";
inline constexpr std::string_view kStandInMark = " SHEET DATA - stand-in";

// Follows the head alignment far enough to know its two horizontal print
// pages, by their place in the wizard: the black print page is the print
// page (no pickers, Cancel / Skip >> / Print) reached by skipping the
// vertical print page or by "Next >" on the vertical values page (five
// pickers); the color print page is the one after the black one.
class HorizontalPages {
public:
    enum class Role { other, blackPrint, colorPrint };
    Role role(const Parameter &page) const;
    void clicked(const Parameter &page, Role role, int32_t button);
    // Skip >> on a print page.
    static constexpr int32_t kSkip = 1;

private:
    static bool isPrintPage(const Parameter &page) { return page.pickerCount == 0 && page.buttonCount == 3; }
    Role next_ = Role::other;
};

// One click on one page of a maintenance plan.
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

// The plans, by button, radio and picker index only.
MaintenancePlan cleaningPlan(int32_t radio);
MaintenancePlan nozzleCheckPlan();
// Up to the pass's reading page; nothing there is clicked.
MaintenancePlan alignmentSheetPlan(int pass);
// The pass's sheet page performed with its bytes withheld, then the reading
// page's pickers written and its save button clicked.
MaintenancePlan setAlignmentPlan(int pass, const std::vector<int32_t> &values);

}  // namespace vorl::host
