// Maintenance requests as the plug-in carries them out: the bytes that
// reach the printer for every request, in any language, the bytes that are
// withheld, the pages left as they were, and the requests refused.
#include "hostlib/run/job_state.h"
#include "hostlib/run/maintenance.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/expected_jobs.h"
#include "hostlib/session/plugin.h"
#include "hostlib/session/resources.h"
#include "hostlib/session/session.h"
#include "tests/support/temp_dir.h"
#include "hostlib/run/wizard_run.h"
#include "tests/support/callback_output.h"
#include "tests/support/test_host.h"

namespace vorl::test {
namespace {

using expected::Bytes;
using expected::Writes;
using host::Error;
using host::ErrorKind;
using host::MaintenanceRequest;
using ::testing::HasSubstr;

// The jobs' time stamp: SOURCE_DATE_EPOCH 1205589909 read as UTC.
constexpr LocalTime kNow{2008, 3, 15, 14, 5, 9, 0};

// The write callbacks get only bytes and a length, with no context argument, so what they collect
// has to live at file scope. run() empties both buffers; a test that calls perform() itself must
// clear sentBytes before it relies on the contents.
Bytes sentBytes;
Bytes withheldBytes;
// Returning the full length reports that everything was taken; refuse() below returns -1 instead,
// which performMaintenance must turn into a printer error.
int32_t keepSent(const uint8_t *bytes, int32_t length) {
    sentBytes.insert(sentBytes.end(), bytes, bytes + length);
    return length;
}
int32_t keepWithheld(const uint8_t *bytes, int32_t length) {
    withheldBytes.insert(withheldBytes.end(), bytes, bytes + length);
    return length;
}
int32_t refuse(const uint8_t *, int32_t) { return -1; }
int32_t discardAll(const uint8_t *, int32_t length) { return length; }

// The cast keeps the low byte, so the values wrap: with seed 1, index 50 gives 251 and index 51
// gives 256, stored as 0. Different seeds and sizes keep the black and color sheets apart, so a
// mix-up of the two shows in the bytes sent.
Bytes pattern(size_t size, uint8_t seed) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 5);
    return bytes;
}

// A refused request is recorded as a failure and replaced by a default one, so that building a
// case table never dereferences an empty optional.
MaintenanceRequest parsed(std::optional<MaintenanceRequest> request) {
    EXPECT_TRUE(request.has_value());
    return request.value_or(MaintenanceRequest{});
}

// The built plug-in in a session of the toolkit, with sheet files of the
// printer's own kind.
class Maintenance : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("SOURCE_DATE_EPOCH", "1205589909", 1);
        // The sheets are written before any session starts, because startIn() hands their paths to
        // it. Each stream is a temporary that closes at the end of its statement, so the bytes are
        // in the file by then.
        for (const auto &[name, bytes] : {std::pair{"black.prn", black}, std::pair{"color.prn", color}}) {
            std::ofstream(dir / name, std::ios::binary)
                .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        plugin = loadPlugin();
    }
    void TearDown() override {
        // The session was built on *plugin, so it goes first, while the plug-in is still loaded.
        session.reset();
        ::unsetenv("SOURCE_DATE_EPOCH");
    }

    // Ends the old session before it starts the next one on the same plug-in. The page pointers
    // belong to the session they were learned from, so learnPages() has to run again after each
    // start.
    void startIn(int32_t language) {
        session.reset();
        session = std::make_unique<host::Session>(*plugin, "test");
        const host::Resources resources{VORL_SHIPPED_CATALOGUE, dir / "black.prn", dir / "color.prn", "", ""};
        Error error;
        ASSERT_TRUE(session->start(language, resources, &error)) << error.message;
        learnPages();
    }

    // Performs plan with the printer's bytes to send and the withheld ones to
    // withheld, the output having the role given.
    bool perform(const host::MaintenancePlan &plan, VorlWriteCallback send, VorlWriteCallback withheld,
                 host::OutputRole role, Error *error) {
        // The outputs are declared before the job that is given their addresses, so they are
        // destroyed after it. The role goes both to the output and to performMaintenance, and the
        // two must agree.
        CallbackOutput printer(send, role);
        CallbackOutput kept(withheld);
        host::JobState job;
        job.attach(&printer);
        job.withheldTo(&kept);
        return host::performMaintenance(*session, plan, job, role, error);
    }

    // Runs the request; what reached the printer.
    Bytes run(const MaintenanceRequest &request) {
        // Both buffers are emptied first, so they hold this request's bytes alone. The sent bytes
        // are returned, while withheldBytes stays filled for the caller to compare.
        sentBytes.clear();
        withheldBytes.clear();
        Error error;
        EXPECT_TRUE(
            perform(host::planMaintenance(request), keepSent, keepWithheld, host::OutputRole::virtualPrinter, &error))
            << error.message;
        return sentBytes;
    }

    // Every page's choices, to see that a run leaves them as they were.
    std::vector<int32_t> pageState() const {
        // The choices are put into one flat list in page order: button, radio button, then each
        // picker's value. Two calls can be compared only while the same session lives, as pages
        // points into it.
        std::vector<int32_t> state;
        for (const Parameter *page : pages) {
            state.push_back(page->selectedButton);
            state.push_back(page->selectedRadioButton);
            for (int32_t i = 0; i < page->pickerCount; ++i) state.push_back(page->pickers[i].value);
        }
        return state;
    }

    // Learns every page of the three wizards from a rehearsal (nothing sent).
    class Recorder : public host::Chooser {
    public:
        // Takes one button for each page shown, in order, and cancels the walk at the first page
        // it has no button for.
        explicit Recorder(std::vector<int32_t> buttons) : buttons_(std::move(buttons)) {}
        std::optional<host::Choice> choose(const host::PageAt &at, Error *error) override {
            // The page is noted before the check for remaining buttons, so the page on which the
            // walk is cancelled is recorded too: n buttons give n + 1 pages.
            pages.push_back(at.page);
            if (next_ == buttons_.size()) {
                host::fail(error, ErrorKind::cancelled, "seen");
                return std::nullopt;
            }
            // Starting from the page's current choice changes only the button and leaves radio
            // buttons and pickers as they stand.
            host::Choice choice = host::currentChoice(*at.page);
            choice.button = buttons_[next_++];
            return choice;
        }
        std::vector<Parameter *> pages;

    private:
        std::vector<int32_t> buttons_;
        size_t next_ = 0;
    };
    void learnPages() {
        // Each walk sees one page more than it has buttons: 2 for command 1, 2 for command 2 and 7
        // for command 3, which makes the 11 checked below. A wizard that gains or loses a page
        // needs its list and that count changed together.
        const std::pair<int32_t, std::vector<int32_t>> walks[] = {{1, {1}}, {2, {1}}, {3, {1, 2, 2, 2, 2, 1}}};
        pages.clear();
        for (const auto &[id, buttons] : walks) {
            Recorder recorder(buttons);
            // The virtual printer: every page, whatever the sheets hold.
            host::Outcome outcome;
            // A walk that goes as planned ends in the Recorder's own cancel, so this error is not
            // looked at; the page count shows whether the walk went the whole way.
            Error seen;
            host::rehearseWizard(*session, *session->byId(id), recorder, host::OutputRole::virtualPrinter, &outcome,
                                 &seen);
            pages.insert(pages.end(), recorder.pages.begin(), recorder.pages.end());
        }
        ASSERT_EQ(pages.size(), 11u);
    }

    TempDir dir;
    std::vector<Parameter *> pages;
    Bytes black = pattern(1300, 1);
    Bytes color = pattern(700, 9);
    // Declared before session, hence destroyed after it, which keeps the plug-in alive for as long
    // as a session uses it.
    std::unique_ptr<host::Plugin> plugin;
    std::unique_ptr<host::Session> session;
};

// One request and what must come of it. The expected bytes are kept as separate writes and joined
// for the comparison, so how the output is split does not matter. sheetWithheld says that the
// sheet of the request's pass must turn up among the withheld bytes.
struct Expected {
    const char *what;
    MaintenanceRequest request;
    Writes sent;
    bool sheetWithheld;
};

// Every request of the table, in English, German and Japanese: the same
// bytes, as the printer must receive them for the same clicks.
TEST_F(Maintenance, EveryRequestSendsItsJobInEveryLanguage) {
    // Cleaning takes 0 for all, 1 for black and 2 for color; cyan gets 0, as it cannot be cleaned
    // alone. For "set 1" the arguments "1,2", "3" and "6,7" are split at the commas and make the
    // five values 1 2 3 6 7. The three settings requests send their values only, and the sheet the
    // wizard prints on the way is held back.
    const std::vector<Expected> cases = {
        {"clean all", host::cleanRequest("all"), expected::headCleaningJob(kNow, 0), false},
        {"clean default", host::cleanRequest(""), expected::headCleaningJob(kNow, 0), false},
        {"clean black", host::cleanRequest("BLACK"), expected::headCleaningJob(kNow, 1), false},
        {"clean color", host::cleanRequest("Color"), expected::headCleaningJob(kNow, 2), false},
        {"clean cyan", host::cleanRequest("cyan"), expected::headCleaningJob(kNow, 0), false},
        {"nozzle check", host::nozzleCheckRequest(), expected::nozzleCheckJob(kNow), false},
        {"sheet 1", parsed(host::alignmentSheetRequest("1", nullptr)), expected::verticalSheet(kNow), false},
        {"sheet 2", parsed(host::alignmentSheetRequest("2", nullptr)),
         expected::horizontalSheet(kNow, expected::filePieces(black)), false},
        {"sheet 3", parsed(host::alignmentSheetRequest("3", nullptr)),
         expected::horizontalSheet(kNow, expected::filePieces(color)), false},
        {"set 1", parsed(host::setAlignmentRequest("1", {"1,2", "3", "6,7"}, nullptr)),
         expected::bidSetting({1, 2, 3, 6, 7}), true},
        {"set 2", parsed(host::setAlignmentRequest("2", {"7"}, nullptr)), expected::blackSetting(7), true},
        {"set 3", parsed(host::setAlignmentRequest("3", {"1"}, nullptr)), expected::colorSetting(1), true},
    };
    // Indexed by pass, 1 to 3; entry 0 is only a filler. The loop looks up an entry just for the
    // settings requests, whose pass is in that range.
    const Bytes sheets[4] = {{},
                             expected::concat(expected::verticalSheet(kNow)),
                             expected::concat(expected::horizontalSheet(kNow, expected::filePieces(black))),
                             expected::concat(expected::horizontalSheet(kNow, expected::filePieces(color)))};
    for (const int32_t language : {0, 1, 9}) {
        startIn(language);
        // The pages really are translated: only the labels differ.
        if (language == 1) {
            // A session that ignored the language would send the same bytes as the English one and
            // pass unnoticed, so the translated name is checked first.
            ASSERT_STREQ(session->byId(1)->name, "D\xc3\xbcsentest");
        }
        // Taken anew for each language, after startIn() has replaced the pages, and compared after
        // every request, so a change is reported at the request that made it.
        const std::vector<int32_t> before = pageState();
        for (const Expected &c : cases) {
            EXPECT_EQ(run(c.request), expected::concat(c.sent)) << c.what << ", language " << language;
            EXPECT_EQ(withheldBytes, c.sheetWithheld ? sheets[c.request.pass] : Bytes{}) << c.what;
            EXPECT_EQ(pageState(), before) << c.what << " left a page changed";
        }
    }
}

TEST_F(Maintenance, FailuresNameTheirKind) {
    startIn(0);
    Error error;
    // Head cleaning is command 2, and its first page already writes, so a printer that refuses
    // everything fails on page 1.
    EXPECT_FALSE(perform(host::planMaintenance(host::cleanRequest("")), refuse, discardAll,
                         host::OutputRole::virtualPrinter, &error));
    EXPECT_EQ(error.kind, ErrorKind::printer);
    EXPECT_EQ(error.message, "the printer stopped taking the bytes of page 1 of command 2");

    // The pages are checked before anything is written or clicked.
    sentBytes.clear();
    host::MaintenancePlan plan = host::planMaintenance(*host::setAlignmentRequest("2", {"4"}, nullptr));
    // Setting pass 2 takes one value, so a last click that claims five pickers cannot fit its
    // page. That page is the fifth, and still no byte may have gone out when the mismatch is
    // found.
    plan.clicks.back().pickerCount = 5;
    EXPECT_FALSE(perform(plan, keepSent, discardAll, host::OutputRole::virtualPrinter, &error));
    EXPECT_EQ(error.kind, ErrorKind::plugin);
    EXPECT_EQ(error.message, "page 5 of command 3 is not the page this maintenance request expects");
    EXPECT_TRUE(sentBytes.empty());

    // A click that ends the wizard where the plan goes on.
    plan = host::planMaintenance(host::nozzleCheckRequest());
    plan.clicks.front().button = 0;  // Cancel
    EXPECT_FALSE(perform(plan, keepSent, discardAll, host::OutputRole::virtualPrinter, &error));
    EXPECT_EQ(error.kind, ErrorKind::plugin);
    // Only the start of the message is compared, which leaves the status number itself open.
    EXPECT_THAT(error.message, HasSubstr("page 1 of command 1 ended the wizard with status"));

    // The plan still has its first button set to Cancel, but the unknown command is reported
    // before that click can matter.
    plan.commandId = 7;
    EXPECT_FALSE(perform(plan, keepSent, discardAll, host::OutputRole::virtualPrinter, &error));
    EXPECT_EQ(error.message, "the plug-in lists no command 7");
}

TEST(MaintenanceRequests, AlignmentArgumentsAreChecked) {
    struct Case {
        const char *pass;
        std::vector<std::string> values;
        std::vector<int32_t> read;  // empty: refused with message
        const char *message;
    };
    // Values may be spread over arguments and commas in any mix, and empty pieces are dropped:
    // "7,", "6", ",5," and "4,3" read as 7 6 5 4 3. The count is taken after splitting, so
    // "4,4,4,4,4,4" is six. A value is exactly one digit, so "04" and "+4" are refused. A control
    // character is shown escaped in the message, never raw.
    const Case cases[] = {
        {"1", {"4", "4", "4", "4", "4"}, {4, 4, 4, 4, 4}, ""},
        {"1", {"1,2,3,4,5"}, {1, 2, 3, 4, 5}, ""},
        {"1", {"7,", "6", ",5,", "4,3"}, {7, 6, 5, 4, 3}, ""},
        {"2", {"7"}, {7}, ""},
        {"3", {"1,"}, {1}, ""},
        {"1", {"4", "4", "4", "4"}, {}, "alignment pass 1 takes 5 values 1 to 7, not 4"},
        {"1", {"4,4,4,4,4,4"}, {}, "alignment pass 1 takes 5 values 1 to 7, not 6"},
        {"2", {}, {}, "alignment pass 2 takes one value 1 to 7, not 0"},
        {"3", {"4", "4"}, {}, "alignment pass 3 takes one value 1 to 7, not 2"},
        {"2", {"8"}, {}, "alignment value \"8\": each value is 1 to 7"},
        {"2", {"0"}, {}, "alignment value \"0\": each value is 1 to 7"},
        {"2", {"04"}, {}, "alignment value \"04\": each value is 1 to 7"},
        {"2", {"+4"}, {}, "alignment value \"+4\": each value is 1 to 7"},
        {"2", {"4;"}, {}, "alignment value \"4;\": each value is 1 to 7"},
        {"4", {"4"}, {}, "alignment pass \"4\": use 1 (vertical), 2 (black horizontal) or 3 (color horizontal)"},
        {"0", {"4"}, {}, "alignment pass \"0\": use 1 (vertical), 2 (black horizontal) or 3 (color horizontal)"},
        {"\x1b[1",
         {"4"},
         {},
         "alignment pass \"\\x1B[1\": use 1 (vertical), 2 (black horizontal) or 3 (color horizontal)"},
    };
    for (const Case &c : cases) {
        Error error;
        const std::optional<MaintenanceRequest> request = host::setAlignmentRequest(c.pass, c.values, &error);
        // No valid request has zero values, so an empty list can mark the refused cases. A refusal
        // must be a usage error with exactly this text.
        if (c.read.empty()) {
            EXPECT_FALSE(request) << c.message;
            EXPECT_EQ(error.message, c.message);
            EXPECT_EQ(error.kind, ErrorKind::usage);
        } else {
            // The test stops here if the request was refused, because the next line dereferences
            // it.
            ASSERT_TRUE(request) << error.message;
            EXPECT_EQ(request->values, c.read);
        }
    }
}

TEST(MaintenanceRequests, CupsCommandsAreSorted) {
    using host::CupsCommandKind;
    struct Case {
        const char *name;
        std::vector<std::string> args;
        CupsCommandKind kind;
        const char *described;  // maintenance: describe(); else the message
    };
    // Command names match in any case, and messages repeat the caller's own spelling, as with
    // "autoconfigure". Refused means a known command with bad arguments, unanswerable one that
    // would need a reply from the printer, and unknown a name the filter does not run.
    // SetAlignment takes its first argument as the pass and the rest as values.
    const Case cases[] = {
        {"Clean", {"all"}, CupsCommandKind::maintenance, "head cleaning, all colors"},
        {"clean", {}, CupsCommandKind::maintenance, "head cleaning, all colors"},
        {"CLEAN", {"black"}, CupsCommandKind::maintenance, "head cleaning, black only"},
        {"Clean", {"color"}, CupsCommandKind::maintenance, "head cleaning, all colors except black"},
        {"Clean", {"Magenta"}, CupsCommandKind::maintenance, "head cleaning, all colors"},
        {"Clean", {"black", "color"}, CupsCommandKind::refused, "Clean takes one color name (all, black or color)"},
        {"PrintSelfTestPage", {}, CupsCommandKind::maintenance, "nozzle check pattern"},
        {"PrintSelfTestPage", {"1"}, CupsCommandKind::refused, "PrintSelfTestPage takes no arguments"},
        {"PrintAlignmentPage", {}, CupsCommandKind::maintenance, "alignment sheet, pass 1 (vertical)"},
        {"printalignmentpage", {"3"}, CupsCommandKind::maintenance, "alignment sheet, pass 3 (color horizontal)"},
        {"PrintAlignmentPage",
         {"9"},
         CupsCommandKind::refused,
         "alignment pass \"9\": use 1 (vertical), 2 (black horizontal) or 3 (color horizontal)"},
        {"SetAlignment",
         {"1", "1,2,3,4,5"},
         CupsCommandKind::maintenance,
         "alignment settings, pass 1 (vertical): 1 2 3 4 5"},
        {"SetAlignment", {"2", "6"}, CupsCommandKind::maintenance, "alignment settings, pass 2 (black horizontal): 6"},
        {"SetAlignment", {}, CupsCommandKind::refused, "SetAlignment takes a pass (1, 2 or 3) and its values 1 to 7"},
        {"ReportLevels",
         {},
         CupsCommandKind::unanswerable,
         "ReportLevels: the printer cannot report back through this filter; nothing done"},
        {"autoconfigure",
         {},
         CupsCommandKind::unanswerable,
         "autoconfigure: the printer cannot report back through this filter; nothing done"},
        {"ReportStatus",
         {},
         CupsCommandKind::unanswerable,
         "ReportStatus: the printer cannot report back through this filter; nothing done"},
        {"Purge",
         {"/dev/sda"},
         CupsCommandKind::unknown,
         "unknown command \"Purge\" skipped; this filter runs Clean PrintSelfTestPage PrintAlignmentPage SetAlignment"},
    };
    for (const Case &c : cases) {
        const host::CupsCommand command = host::readCupsCommand(c.name, c.args);
        EXPECT_EQ(command.kind, c.kind) << c.name;
        // Only a maintenance command has a request to describe; the other kinds carry their text
        // in message. A command sorted into the wrong kind therefore fails on both lines.
        EXPECT_EQ(command.kind == CupsCommandKind::maintenance ? host::describe(command.request) : command.message,
                  c.described);
    }
    // Cleaning more than was asked for is not refused; the request goes ahead and carries a note
    // for the user.
    EXPECT_EQ(host::readCupsCommand("Clean", {"cyan"}).request.note,
              "the printer cannot clean \"cyan\" alone; cleaning all heads");
}

// Horizontal passes never run on the shipped stand-in data, nor without data.
TEST(MaintenanceRequests, HorizontalPassesNeedThePrintersOwnSheets) {
    const std::string standIn = std::string(VORL_SOURCE_DATA) + "/sheets/black.prn";
    const std::string standInColor = std::string(VORL_SOURCE_DATA) + "/sheets/color.prn";
    const std::filesystem::path own = std::filesystem::temp_directory_path() / "vorl-maintenance-own.prn";
    // The length is given explicitly: three control bytes and the nine characters of "own sheet"
    // make 12. The stream closes at the end of the statement, so the file is complete before it is
    // checked.
    std::ofstream(own, std::ios::binary) << std::string("\x1b\x01\x02own sheet", 12);
    const std::string missing = "/nonexistent/vorl/sheet.prn";

    struct Case {
        MaintenanceRequest request;
        std::string black, color;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {*host::alignmentSheetRequest("2", nullptr), standIn, own, false},
        {*host::alignmentSheetRequest("3", nullptr), own, standInColor, false},
        {*host::setAlignmentRequest("2", {"4"}, nullptr), standIn, own, false},
        {*host::setAlignmentRequest("3", {"4"}, nullptr), own, standInColor, false},
        {*host::setAlignmentRequest("3", {"4"}, nullptr), own, missing, false},
        {*host::alignmentSheetRequest("2", nullptr), missing, own, false},
        {*host::alignmentSheetRequest("2", nullptr), own, standInColor, true},
        {*host::setAlignmentRequest("3", {"4"}, nullptr), standIn, own, true},
        {*host::alignmentSheetRequest("1", nullptr), standIn, standInColor, true},
        {*host::setAlignmentRequest("1", {"4,4,4,4,4"}, nullptr), missing, missing, true},
        {host::cleanRequest("all"), standIn, standInColor, true},
    };
    for (const Case &c : cases) {
        Error error;
        EXPECT_EQ(host::checkSheetData(c.request, c.black, c.color, &error), c.allowed) << host::describe(c.request);
        if (!c.allowed) {
            EXPECT_EQ(error.kind, ErrorKind::usage);
            EXPECT_THAT(error.message, HasSubstr("nothing was sent"));
        }
    }
    Error error;
    // The whole message is compared once, with the path built from standIn because it depends on
    // where the sources lie.
    host::checkSheetData(*host::alignmentSheetRequest("2", nullptr), standIn, own, &error);
    EXPECT_EQ(error.message, "pass 2 needs the printer's own black sheet data; " + standIn +
                                 " is the shipped stand-in, which aligns nothing: nothing was sent");
    // This file lies outside any TempDir, so it has to be removed by hand. The checks above are
    // all EXPECTs, which let the test run on to this line when they fail.
    std::filesystem::remove(own);
}

// On a printer each plan checks the sheet it prints itself: a stand-in or
// empty sheet refuses its pass before a byte is sent, and the driver's rule
// for stand-ins never clicks past a plan that prints no horizontal sheet.
TEST_F(Maintenance, OnAPrinterOnlyThePlansOwnSheetIsChecked) {
    // Opening the file for writing truncates it, so the fixture's 1300 black bytes become none.
    // Both files are replaced before startIn(), so the session never sees the fixture's own
    // sheets.
    std::ofstream(dir / "black.prn", std::ios::binary).flush();
    std::ofstream(dir / "color.prn", std::ios::binary) << "DEMO COLOR SHEET DATA - stand-in for this test";
    startIn(0);
    // Both horizontal sheets are unusable here, and yet the two pass 1 requests must go out in
    // full, since they use neither. A refused case expects an empty byte list, which proves that
    // nothing was sent before the refusal.
    const struct {
        const char *title;
        MaintenanceRequest request;
        host::OutputRole output;
        const char *refusal;  // null: sent
        Bytes sent;
    } cases[] = {
        {"settings of pass 1", parsed(host::setAlignmentRequest("1", {"4", "4", "4", "4", "4"}, nullptr)),
         host::OutputRole::printer, nullptr, expected::concat(expected::bidSetting({4, 4, 4, 4, 4}))},
        {"sheet 1", parsed(host::alignmentSheetRequest("1", nullptr)), host::OutputRole::printer, nullptr,
         expected::concat(expected::verticalSheet(kNow))},
        {"empty black sheet",
         parsed(host::alignmentSheetRequest("2", nullptr)),
         host::OutputRole::printer,
         "is empty (0 bytes)",
         {}},
        {"stand-in color settings",
         parsed(host::setAlignmentRequest("3", {"4"}, nullptr)),
         host::OutputRole::printer,
         "is the shipped stand-in",
         {}},
    };
    for (const auto &c : cases) {
        sentBytes.clear();
        Error error;
        const bool done = perform(host::planMaintenance(c.request), keepSent, discardAll, c.output, &error);
        EXPECT_EQ(done, c.refusal == nullptr) << c.title << ": " << error.message;
        if (c.refusal != nullptr) {
            EXPECT_EQ(error.kind, ErrorKind::usage) << c.title;
            EXPECT_THAT(error.message, HasSubstr(c.refusal)) << c.title;
        }
        // Comparing inside EXPECT_TRUE keeps a failure short: it prints the number of bytes
        // instead of dumping two whole sheets.
        EXPECT_TRUE(sentBytes == c.sent) << c.title << ": " << sentBytes.size() << " bytes";
    }
    // The virtual printer takes the stand-in.
    EXPECT_TRUE(perform(host::planMaintenance(parsed(host::alignmentSheetRequest("3", nullptr))), keepSent, discardAll,
                        host::OutputRole::virtualPrinter, nullptr));
}

}  // namespace
}  // namespace vorl::test
