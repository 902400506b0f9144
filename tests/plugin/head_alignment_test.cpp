// The seven-page alignment wizard, its sheets and settings, through the
// loaded plug-in.
#include <array>
#include <functional>

#include "tests/plugin/plugin_fixture.h"

namespace {

using vorl::test::expected::Bytes;
using vorl::test::expected::Writes;

const char kBlackSheet[] = "black.prn";
const char kColorSheet[] = "color.prn";

// Fills size bytes with seed, seed + 7, seed + 14 and so on, modulo 256; pattern(10, 3) begins 3,
// 10, 17. Different seeds keep the two sheets distinguishable when one is sent in place of the
// other.
Bytes pattern(size_t size, uint8_t seed) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

class HeadAlignment : public PluginTest {
protected:
    // Prints its way through the wizard once and keeps the address of each page, so tests can
    // start at any page and compare returned pages by pointer. The files must exist before the
    // walk, since the clicks on Print read them.
    void SetUp() override {
        PluginTest::SetUp();
        host().files.put(kBlackSheet, black);
        host().files.put(kColorSheet, color);
        start(0, {{2, kBlackSheet}, {3, kColorSheet}});
        // Reach every page once, without sending, to learn the records.
        int32_t status = 0;
        // The index is the page number; pages[0] stays null.
        pages[1] = firstPage(2);
        pages[2] = click(pages[1], 1, status);
        pages[4] = click(pages[2], 1, status);
        pages[6] = click(pages[4], 1, status);
        // Reading pages come only after a printed sheet.
        pages[3] = click(pages[2], 2, status);
        pages[5] = click(pages[4], 2, status);
        // Page 6 has no Skip button: its button 1 is Print, which leads to page 7.
        pages[7] = click(pages[6], 1, status);
        // A null page ends SetUp here, before the loop below would dereference it.
        for (int i = 1; i <= 7; ++i) ASSERT_NE(pages[i], nullptr) << "page " << i;
        // Every page back to the button it carries at load.
        const int32_t atLoad[8] = {0, 1, 2, 2, 2, 2, 1, 2};
        // The walk above changed the selected buttons. MainPathWithTheChoicesAtLoad performs the
        // pages without choosing any button, so it depends on these values: page 3, for example,
        // goes on with button 2, Next.
        for (int i = 1; i <= 7; ++i) pages[i]->selectedButton = atLoad[i];
    }

    // The expected sheets are built from the host clock at the time of the call, because the jobs
    // carry the time.
    Writes verticalSheet() const { return vorl::test::expected::verticalSheet(host_().clock.now); }
    Writes blackSheet() const {
        return vorl::test::expected::horizontalSheet(host_().clock.now, vorl::test::expected::filePieces(black));
    }
    Writes colorSheet() const {
        return vorl::test::expected::horizontalSheet(host_().clock.now, vorl::test::expected::filePieces(color));
    }
    static vorl::test::TestHost &host_() { return vorl::test::host(); }

    // 1300 bytes make two pieces of 512 and a rest of 276, while the 2048 bytes of color divide
    // evenly into four, so both a short and a full last piece occur.
    Bytes black = pattern(1300, 1);
    Bytes color = pattern(2048, 9);
    Parameter *pages[8] = {};
};

TEST_F(HeadAlignment, EveryTransition) {
    // The values index the jobs array below, so both must stay in the same order.
    enum Job { None, Vertical, BiD, Black, BlackSetting, Color, ColorSetting };
    const struct {
        int page;
        int32_t button;
        const char *label;
        Job job;
        int next;  // 0: none
        int32_t status;
    } rows[] = {
        {1, 0, "Cancel", None, 0, STATUS_CANCEL},
        {1, 1, "Next >", None, 2, STATUS_CONTINUE},
        {2, 0, "Cancel", None, 0, STATUS_CANCEL},
        {2, 1, "Skip >>", None, 4, STATUS_CONTINUE},
        {2, 2, "Print", Vertical, 3, STATUS_CONTINUE},
        {3, 0, "Realignment", BiD, 2, STATUS_CONTINUE},
        {3, 1, "Cancel", None, 0, STATUS_CANCEL},
        {3, 2, "Next >", BiD, 4, STATUS_CONTINUE},
        {4, 0, "Cancel", None, 0, STATUS_CANCEL},
        {4, 1, "Skip >>", None, 6, STATUS_CONTINUE},
        {4, 2, "Print", Black, 5, STATUS_CONTINUE},
        {5, 0, "Realignment", BlackSetting, 4, STATUS_CONTINUE},
        {5, 1, "Cancel", None, 0, STATUS_CANCEL},
        {5, 2, "Next >", BlackSetting, 6, STATUS_CONTINUE},
        {6, 0, "Cancel", None, 0, STATUS_CANCEL},
        {6, 1, "Print", Color, 7, STATUS_CONTINUE},
        {7, 0, "Realignment", ColorSetting, 6, STATUS_CONTINUE},
        {7, 1, "Cancel", None, 0, STATUS_CANCEL},
        {7, 2, "Finish", ColorSetting, 0, STATUS_FINISH},
    };
    // Functions rather than finished jobs, so a row builds only the job it needs; a settings job
    // alone is about 2 MB. The value 4 is the picker choice at load.
    const std::function<Writes()> jobs[] = {
        [] { return Writes{}; },
        [&] { return verticalSheet(); },
        [] {
            return vorl::test::expected::bidSetting({4, 4, 4, 4, 4});
        },
        [&] { return blackSheet(); },
        [] { return vorl::test::expected::blackSetting(4); },
        [&] { return colorSheet(); },
        [] { return vorl::test::expected::colorSetting(4); },
    };
    // Rows click stored pages directly, in table order rather than wizard order: the page passed
    // in decides what happens, not the page shown last.
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << "page " << row.page << " \"" << row.label << "\"");
        Parameter *page = pages[row.page];
        EXPECT_STREQ(page->buttons[row.button].label, row.label);
        int32_t status = 0;
        Parameter *next = click(page, row.button, status);
        EXPECT_EQ(next, row.next == 0 ? nullptr : pages[row.next]);
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(writes(), jobs[row.job]());
    }
}

// Pins the size of the expected jobs themselves, since the other tests compare the plug-in against
// them. The black sheet comes to 1048831 + 1300 = 1050131 bytes.
TEST_F(HeadAlignment, JobSizes) {
    EXPECT_EQ(vorl::test::expected::concat(verticalSheet()).size(), 1048932u);
    EXPECT_EQ(vorl::test::expected::concat(blackSheet()).size(), 1048831u + black.size());
    EXPECT_EQ(vorl::test::expected::concat(vorl::test::expected::blackSetting(4)).size(), 2097525u);
    EXPECT_EQ(vorl::test::expected::concat(vorl::test::expected::bidSetting({4, 4, 4, 4, 4})).size(), 2097588u);
}

TEST_F(HeadAlignment, MainPathWithTheChoicesAtLoad) {
    Writes sent;
    Parameter *page = pages[1];
    int32_t status = 0;
    // Drops what SetUp printed, so the writes compared at the end belong to this run alone.
    host().printer.reset();
    while (page != nullptr) page = plugin->performCommand(vorl::test::TestHost::writeCallback(), page, &status);
    EXPECT_EQ(status, STATUS_FINISH);
    // Three sheets, each followed by the settings read from it; the first page sends nothing.
    Writes want = verticalSheet();
    vorl::test::expected::append(want, vorl::test::expected::bidSetting({4, 4, 4, 4, 4}));
    vorl::test::expected::append(want, blackSheet());
    vorl::test::expected::append(want, vorl::test::expected::blackSetting(4));
    vorl::test::expected::append(want, colorSheet());
    vorl::test::expected::append(want, vorl::test::expected::colorSetting(4));
    EXPECT_EQ(writes(), want);
}

TEST_F(HeadAlignment, PickersMapToSettings) {
    // The middle choice for all five pickers, then two sets that reach both ends of the range 1 to
    // 7 in opposite order, so swapped pickers would show.
    const struct { std::array<int32_t, 5> values; } bid[] = {{{4, 4, 4, 4, 4}}, {{1, 2, 3, 6, 7}}, {{7, 6, 5, 2, 1}}};
    for (const auto &c : bid) {
        for (int i = 0; i < 5; ++i) pages[3]->pickers[i].value = c.values[static_cast<size_t>(i)];
        int32_t status = 0;
        // Realignment sends the chosen settings before it goes back to the print page.
        EXPECT_EQ(click(pages[3], 0, status), pages[2]);  // Realignment
        EXPECT_EQ(writes(), vorl::test::expected::bidSetting(c.values));
        // Sending must leave the pickers as the user set them, since the page can be shown again.
        for (int i = 0; i < 5; ++i) EXPECT_EQ(pages[3]->pickers[i].value, c.values[static_cast<size_t>(i)]);
    }
    for (int32_t value = 1; value <= 7; ++value) {
        // This sets the value for page 7 as well, because both pages use the same picker.
        pages[5]->pickers[0].value = value;
        int32_t status = 0;
        click(pages[5], 2, status);
        EXPECT_EQ(writes(), vorl::test::expected::blackSetting(value)) << value;
        click(pages[7], 2, status);
        EXPECT_EQ(writes(), vorl::test::expected::colorSetting(value)) << value;
    }
    // The non-linear ends of the bidirectional table, spelled out byte for byte.
    for (int i = 0; i < 5; ++i) pages[3]->pickers[i].value = std::array{1, 2, 3, 6, 7}[static_cast<size_t>(i)];
    int32_t status = 0;
    click(pages[3], 2, status);
    // Five pickers become eight entries: the second and third give one each, the others two. As
    // signed bytes, choices 1, 2, 3, 6 and 7 stand for -4, -2, -1, 2 and 4, so the outermost steps
    // are doubled.
    EXPECT_EQ(writes(), vorl::test::expected::settingsFrame({{0, 0, 0xFC, 2},
                                                             {0, 1, 0xFC, 2},
                                                             {1, 0, 0xFE, 2},
                                                             {1, 1, 0xFF, 2},
                                                             {2, 0, 0x02, 2},
                                                             {2, 1, 0x02, 2},
                                                             {3, 0, 0x04, 2},
                                                             {3, 1, 0x04, 2}}));
    pages[5]->pickers[0].value = 1;
    click(pages[5], 2, status);
    // The black setting is linear: choice 1 gives 1 - 4 = -3, which is 0xFD, where the
    // bidirectional table has 0xFC.
    EXPECT_EQ(writes(), vorl::test::expected::settingsFrame({{0x80, 0x00, 0xFD, 0x02}}));
}

TEST_F(HeadAlignment, BlackAndColorShareOnePicker) {
    // Pointer equality: the two pages share one picker array rather than holding equal copies.
    EXPECT_EQ(pages[5]->pickers, pages[7]->pickers);
    pages[5]->pickers[0].value = 6;
    int32_t status = 0;
    EXPECT_EQ(click(pages[5], 2, status), pages[6]);
    EXPECT_EQ(click(pages[6], 1, status), pages[7]);
    // The 6 chosen for black is still there on the color page, and Finish sends it as the color
    // setting unless the user changes it.
    EXPECT_EQ(pages[7]->pickers[0].value, 6);
    EXPECT_EQ(click(pages[7], 2, status), nullptr);
    EXPECT_EQ(status, STATUS_FINISH);
    const Writes frame = writes();
    EXPECT_EQ(frame, vorl::test::expected::colorSetting(6));
    EXPECT_EQ(vorl::test::expected::concat(frame).size(), 2097525u);
}

TEST_F(HeadAlignment, InvalidPickerValueSendsNothingAndCancels) {
    // 0 and 8 lie just outside the valid range 1 to 7; the other two are a negative and a very
    // large value.
    for (int32_t value : {0, 8, -4, 1 << 30}) {
        // Page, button and picker: both buttons that send settings are tried on each reading page.
        // On page 3 the last picker is tried as well as the first, so all pickers must be checked
        // before the first write.
        for (const auto &[page, button, picker] : {std::tuple{3, 0, 4}, std::tuple{3, 2, 0}, std::tuple{5, 0, 0},
                                                   std::tuple{5, 2, 0}, std::tuple{7, 0, 0}, std::tuple{7, 2, 0}}) {
            const int32_t kept = pages[page]->pickers[picker].value;
            pages[page]->pickers[picker].value = value;
            int32_t status = 0;
            EXPECT_EQ(click(pages[page], button, status), nullptr);
            EXPECT_EQ(status, STATUS_CANCEL);
            EXPECT_EQ(host().printer.callCount, 0) << "page " << page << " value " << value;
            // The plug-in's records outlive the click and pages 5 and 7 share a picker, so the bad
            // value must not leak into the next round.
            pages[page]->pickers[picker].value = kept;
        }
    }
}

TEST_F(HeadAlignment, SheetFileIsStreamedAsRead) {
    // pieceSize caps what one read returns, and reads fail from offset failAt on. Each read is
    // passed on as its own write: with a failure at 700 the sheet carries 512 bytes, then 188, and
    // ends normally.
    const struct {
        const char *name;
        Bytes file;
        int32_t pieceSize;
        int64_t failAt;
        std::vector<Bytes> sent;
    } cases[] = {
        {"empty", {}, INT32_MAX, -1, {}},
        {"full pieces", black, INT32_MAX, -1, vorl::test::expected::filePieces(black)},
        {"short reads", black, 100, -1, vorl::test::expected::filePieces(black, 100)},
        {"read failure",
         black,
         INT32_MAX,
         700,
         {Bytes(black.begin(), black.begin() + 512), Bytes(black.begin() + 512, black.begin() + 700)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        host().files.put(kBlackSheet, c.file);
        host().files.files[kBlackSheet].pieceSize = c.pieceSize;
        host().files.files[kBlackSheet].failAtOffset = c.failAt;
        const int closes = host().files.closes;
        int32_t status = 0;
        // Neither an empty file nor a failed read counts as an error to the wizard, which moves on
        // to the reading page.
        EXPECT_EQ(click(pages[4], 2, status), pages[5]);
        EXPECT_EQ(writes(), vorl::test::expected::horizontalSheet(host().clock.now, c.sent));
        EXPECT_EQ(host().files.closes, closes + 1);
    }
    // A file that cannot be opened: the sheet without data, and no close.
    host().files.files[kBlackSheet].readable = false;
    const int closes = host().files.closes;
    int32_t status = 0;
    // A sheet file that cannot be opened does not stop the wizard either; the frame around the
    // data is still sent.
    EXPECT_EQ(click(pages[4], 2, status), pages[5]);
    EXPECT_EQ(status, STATUS_CONTINUE);
    EXPECT_EQ(writes(), vorl::test::expected::horizontalSheet(host().clock.now, {}));
    EXPECT_EQ(host().files.closes, closes);
}

TEST_F(HeadAlignment, SlotIsReadAtTheClick) {
    host().files.put("other.prn", pattern(10, 3));
    // Changes the slot after the pages were built and the first color sheet was printed. The next
    // click must use the new path, so no earlier path or file content may be kept.
    ASSERT_EQ(plugin->setResource(3, "other.prn"), RESULT_OK);
    int32_t status = 0;
    click(pages[6], 1, status);
    EXPECT_EQ(writes(), vorl::test::expected::horizontalSheet(host().clock.now, {pattern(10, 3)}));
}

TEST_F(HeadAlignment, FailureInFirstBlockOfSettingsNeverSendsTheSaveBlock) {
    host().printer.failAtCall = 5;  // inside the first remote block
    int32_t status = 0;
    EXPECT_EQ(click(pages[5], 2, status), nullptr);
    EXPECT_EQ(status, STATUS_STREAM_ERROR);
    // The failing call is itself counted, and nothing is sent after it.
    EXPECT_EQ(host().printer.callCount, 5);
    Writes first = vorl::test::expected::blackSetting(4);
    // The first four writes got through and the fifth did not, so the printer holds exactly those
    // four.
    first.resize(4);
    EXPECT_EQ(host().printer.received, vorl::test::expected::concat(first));
}

TEST_F(HeadAlignment, FailedSheetEndsTheWizardAndFileIsStillClosed) {
    host().printer.failAtCall = 1;
    int32_t status = 0;
    EXPECT_EQ(click(pages[2], 2, status), nullptr);
    EXPECT_EQ(status, STATUS_STREAM_ERROR);
    host().printer.failAtCall = 20;  // during the file data
    const int closes = host().files.closes;
    // Here the sheet file is already open when the write fails, so the error path must close it
    // before the wizard ends.
    EXPECT_EQ(click(pages[4], 2, status), nullptr);
    EXPECT_EQ(status, STATUS_STREAM_ERROR);
    EXPECT_EQ(host().files.closes, closes + 1);
}

TEST_F(HeadAlignment, SkipPathsSendNothing) {
    int32_t status = 0;
    // Button 1 skips from page 2 to 4 and on to 6, past two sheets and their reading pages. Page 6
    // offers no skip, so the path ends there.
    EXPECT_EQ(click(pages[2], 1, status), pages[4]);
    EXPECT_EQ(click(pages[4], 1, status), pages[6]);
    EXPECT_EQ(host().printer.callCount, 0);
    EXPECT_EQ(status, STATUS_CONTINUE);
}

}  // namespace
