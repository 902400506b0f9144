// The built-in English texts of every page, button, picker, image and radio
// button. Each is defined once: the records start out pointing at it, and the
// localization registry returns fields to it.
#pragma once

namespace vorl::plugin::text {

// An inline constexpr array is a single object across the whole program, so a record and its
// LocalizedText entry hold the same address.
inline constexpr char nozzleCheck[] = "Nozzle Check";
inline constexpr char headCleaning[] = "Head Cleaning";
inline constexpr char headAlignment[] = "Print Head Alignment";

// Several wizards share these labels, so rewording one changes each button that uses it. Page
// texts quote labels in square brackets, such as [Print] or [Cancel], and must be reworded along
// with them.
inline constexpr char cancel[] = "Cancel";
inline constexpr char print[] = "Print";
inline constexpr char clean[] = "Clean";
inline constexpr char finish[] = "Finish";
inline constexpr char start[] = "Start";
// headCleaningPage2 quotes this label in full.
inline constexpr char printNozzleCheckPattern[] = "Print Nozzle Check Pattern";
inline constexpr char next[] = "Next >";
inline constexpr char skip[] = "Skip >>";
// Quoted on alignment pages 3, 5 and 7, the three reading pages.
inline constexpr char realignment[] = "Realignment";

// Captions of the two sample images, used in this order by nozzleCheckBMP.
inline constexpr char good[] = "Good";
inline constexpr char cleaningNeeded[] = "Cleaning needed";

// The mode sent for each choice stands in the radio record, so rewording a label does not affect
// the job.
inline constexpr char allColors[] = "All Colors";
inline constexpr char allExceptBlack[] = "All except Black";
inline constexpr char blackOnly[] = "Black Only";

// The first label also serves the single picker of pages 5 and 7; page 3 names the range #1
// through #5 in its message.
inline constexpr char set1[] = "#1";
inline constexpr char set2[] = "#2";
inline constexpr char set3[] = "#3";
inline constexpr char set4[] = "#4";
inline constexpr char set5[] = "#5";

// The cassette named here has to agree with the job, which calls cmdSetPaperPathCassette1.
// Adjacent literals are joined without a separator, so each piece needs its trailing space.
inline constexpr char nozzleCheckPage1[] =
    "To perform a nozzle check, make sure that the printer is on and connected to the "
    "computer. Also make sure that A4 or Letter size plain paper is loaded in the paper "
    "cassette 1. Click [Print] to print a nozzle check pattern or click [Cancel] to quit.";
// The sample above means the images of nozzleCheckBMP, which only the second page shows.
inline constexpr char nozzleCheckPage2[] =
    "Compare the printed pattern with the sample above. If the nozzle check pattern does "
    "not print satisfactorily, click [Clean]. Click [Finish] to quit.\nNote: The pattern "
    "printed will differ from that shown above if the color ink cartridges are expended.";

// The utility named in escaped quotes is the text of nozzleCheck; keep the two alike.
inline constexpr char headCleaningPage1[] =
    "Select one of the radio buttons below according to the result of the nozzle check, "
    "and then click [Start] to clean the print head nozzles. Because cleaning consumes some "
    "ink from some cartridges, only clean the print head when faint areas or gaps appear in "
    "your printout. Use the \"Nozzle Check\" utility first to confirm that the print head "
    "needs to be cleaned.\nNote: Black ink may be used when printing color images.";
inline constexpr char headCleaningPage2[] =
    "Cleaning is finished when the completion message appears on the printer's LCD screen. "
    "To verify that the cleaning was effective, click [Print Nozzle Check Pattern].";

// The only alignment page that neither prints nor reads anything, so its message asks for no
// action.
inline constexpr char headAlignmentPage1[] =
    "The Print Head Alignment utility fixes vertical misalignment, horizontal banding, and "
    "blurry printouts.";
inline constexpr char headAlignmentPage2[] =
    "A vertical alignment sheet will be printed.\nMake sure that the printer is turned on "
    "and connected to the computer. Also make sure that A4 or Letter size plain paper is "
    "loaded in the paper cassette 1.\nClick [Print] when ready.";
// Asks for one number per set, which is why page 3 has five pickers and refuses to go on unless
// all of them are valid.
inline constexpr char headAlignmentPage3[] =
    "Look at the alignment sheet.\nFind the square without any visible bands in sets #1 "
    "through #5. Select the number that corresponds to that square from the list below for "
    "all sets. Then click [Next >].\nIf every square contains a band, select the square with "
    "the thinnest band or bands. Then click [Realignment].";
// Same wording as page 6 apart from the color in the first sentence, so edits usually belong in
// both.
inline constexpr char headAlignmentPage4[] =
    "A black horizontal alignment sheet will be printed.\nMake sure that A4 or Letter size "
    "plain paper is loaded in the paper cassette 1.\nNote: This adjustment only affects "
    "high-speed printing on plain paper. Other paper types are not affected.";
inline constexpr char headAlignmentPage5[] =
    "Look at the alignment sheet.\nFind the pattern with no black or white band. Select the "
    "number that corresponds to that pattern from the list below and click [Next >].\nIf "
    "every pattern contains a band, select the pattern with the thinnest band. Then click "
    "[Realignment].";
inline constexpr char headAlignmentPage6[] =
    "A color horizontal alignment sheet will be printed.\nMake sure that A4 or Letter size "
    "plain paper is loaded in the paper cassette 1.\nNote: This adjustment only affects "
    "high-speed printing on plain paper. Other paper types are not affected.";
// Parallel to page 5, but it looks for dark or light bands and names [Finish], because no stage
// follows.
inline constexpr char headAlignmentPage7[] =
    "Look at the alignment sheet.\nFind the pattern with no dark or light band. Select the "
    "number that corresponds to that pattern from the list below and click [Finish].\nIf "
    "every pattern contains a band, select the pattern with the thinnest band. Then click "
    "[Realignment].";

}  // namespace vorl::plugin::text
