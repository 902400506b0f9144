// Loading the message catalogue and translating what the host is shown.
#include <string>

#include "tests/plugin/plugin_fixture.h"

namespace {

using namespace std::string_literals;

// A record: key and the eleven columns, joined by "$", ended by a line feed.
std::string record(const std::string &key, const std::string &column1, const std::string &column11 = "",
                   const char *end = "\n") {
    std::string r = key + "$" + column1;
    // One "$" follows the key, this loop adds nine, and the one before column11 makes eleven:
    // twelve fields in all, with columns 2 to 10 empty.
    for (int column = 2; column <= 10; ++column) r += "$";
    return r + "$" + column11 + end;
}

// Makes count records whose keys match no text checked here. They serve to occupy places in the
// table, so a test can put a real record at an exact position.
std::string filler(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += record("unused " + std::to_string(i), "x" + std::to_string(i), "y");
    return out;
}

class Catalogue : public PluginTest {
protected:
    // The file is put in place before start, because start already performs one load; the cases
    // below rely on that when they expect a single open. Slot 5 names the catalogue.
    void load(const std::string &bytes, int32_t language) {
        host().files.put("vorl.cat", bytes);
        start(language, {{5, "vorl.cat"}});
    }
    // Two texts of the first nozzle check page and a command name.
    std::string cancel() { return firstPage(0)->buttons[0].label; }
    std::string print() { return firstPage(0)->buttons[1].label; }
    std::string nozzleCheck() { return list[0]->name; }
};

TEST_F(Catalogue, FieldsEscapesAndColumns) {
    // 2047 bytes is the longest field that is kept whole. With "yz" appended the field has 2049
    // bytes and comes back as the same 2047.
    const std::string long2047(2047, 'x');
    // Each case gives a file and the two labels expected from it; checking Print as well shows
    // whether the record after Cancel was still read in step. A line feed ends a field just as "$"
    // does, so after an empty line the next key is empty and "Print" lands in column 1, where no
    // lookup finds it. The length limit counts raw bytes before escapes are decoded: 2046 x's, a
    // backslash and "n" lose the "n" and keep a lone backslash.
    const struct {
        const char *name;
        std::string file;
        int32_t language;
        std::string cancel, print;
    } cases[] = {
        {"empty file", "", 1, "Cancel", "Print"},
        {"one record", record("Cancel", "Abbrechen"), 1, "Abbrechen", "Print"},
        {"last column", record("Cancel", "Abbrechen", "취소"), 11, "취소", "Print"},
        {"escapes", record("Cancel", R"(a\nb\r\nc\rd\"e)"), 1, "a\nb\nc\nd\"e", "Print"},
        {"backslash before escape", record("Cancel", R"(\\n\t)"), 1, "\\\n\\t", "Print"},
        {"trailing backslash", record("Cancel", "a\\"), 1, "a\\", "Print"},
        {"field of 2047 bytes", record("Cancel", long2047) + record("Print", "Drucken"), 1, long2047, "Drucken"},
        {"field of 2048 bytes is cut", record("Cancel", long2047 + "yz") + record("Print", "Drucken"), 1, long2047,
         "Drucken"},
        {"escape cut by the limit", record("Cancel", std::string(2046, 'x') + "\\n"), 1, std::string(2046, 'x') + "\\",
         "Print"},
        {"CR LF: column 11 keeps the CR", record("Cancel", "A", "B", "\r\n") + record("Print", "C", "D", "\r\n"), 11,
         "B\r", "D\r"},
        {"CR LF: other columns unaffected", record("Cancel", "A", "B", "\r\n") + record("Print", "C", "D", "\r\n"), 1,
         "A", "C"},
        {"empty line shifts later columns", record("Cancel", "A") + "\n" + record("Print", "C"), 1, "A", "Print"},
        {"dollar before line feed shifts", record("Cancel", "A", "", "$\n") + record("Print", "C"), 1, "A", "Print"},
        {"byte-order mark joins the first key", "\xEF\xBB\xBF" + record("Cancel", "A") + record("Print", "C"), 1,
         "Cancel", "C"},
        {"16-bit file falls apart", "C\0a\0n\0c\0e\0l\0$\0A\0\n\0"s, 1, "Cancel", "Print"},
        {"first equal key wins", record("Cancel", "First") + record("Cancel", "Second"), 1, "First", "Print"},
        {"empty translation shows English", record("Cancel", "") + record("Cancel", "Second"), 1, "Cancel", "Print"},
        {"quoted key matches nothing", record("\"Cancel\"", "A"), 1, "Cancel", "Print"},
        {"trailing space matches nothing", record("Cancel ", "A"), 1, "Cancel", "Print"},
        {"text after last delimiter dropped", record("Cancel", "A", "B", ""), 11, "Cancel", "Print"},
        {"language 0", record("Cancel", "A"), 0, "Cancel", "Print"},
        {"negative language", record("Cancel", "A"), -1, "Cancel", "Print"},
        {"language above 11", record("Cancel", "A", "B") + record("Print", "C", "D"), 12, "Cancel", "Print"},
        {"hundredth record is kept", filler(99) + record("Cancel", "A"), 1, "A", "Print"},
        {"records beyond 100 are not", filler(100) + record("Cancel", "A"), 1, "Cancel", "Print"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Releasing drops the records of the previous case, and the host reset clears its files
        // and counters, so the single open and close below belong to this load alone.
        plugin->release();
        host().reset();
        load(c.file, c.language);
        EXPECT_EQ(cancel(), c.cancel);
        EXPECT_EQ(print(), c.print);
        EXPECT_EQ(host().files.opens, 1);
        EXPECT_EQ(host().files.closes, 1);
    }
}

TEST_F(Catalogue, KeysWithLineFeedsAndQuotesNeedEscapes) {
    // The raw string keeps \" and \n as two characters each, as they stand in a file. They are
    // decoded before the key is compared with the built-in text; a real line feed would end the
    // field and split the key.
    const std::string message =
        R"(Select one of the radio buttons below according to the result of the nozzle check, and then click [Start] to clean the print head nozzles. Because cleaning consumes some ink from some cartridges, only clean the print head when faint areas or gaps appear in your printout. Use the \"Nozzle Check\" utility first to confirm that the print head needs to be cleaned.\nNote: Black ink may be used when printing color images.)";
    load(record(message, "Übersetzt") + record("Nozzle Check", "Düsentest"), 1);
    EXPECT_STREQ(firstPage(1)->message, "Übersetzt");
    EXPECT_EQ(nozzleCheck(), "Düsentest");
}

TEST_F(Catalogue, WholeFileIsReadWhenNoColumnMatches) {
    const std::string file = record("Cancel", "A") + record("Print", "B");
    load(file, 0);
    // The records are 19 and 18 bytes long, so 38 reads are expected. Language 0 selects no
    // column, yet the scan does not stop early.
    EXPECT_EQ(host().files.reads, static_cast<int64_t>(file.size()) + 1);  // one byte a read, then the end
}

TEST_F(Catalogue, FullTableClosesTheFileThere) {
    // 101 records for a table of 100: reading stops once the table is full, so the last record is
    // not reached and fewer bytes are read than the file holds.
    const std::string file = filler(100) + record("Cancel", "A");
    load(file, 1);
    EXPECT_LT(host().files.reads, static_cast<int64_t>(file.size()));
    ASSERT_EQ(plugin->getCommandList(&count, list.data()), RESULT_OK);
    EXPECT_EQ(host().files.opens, 2);  // a full table still opens and closes
    EXPECT_EQ(host().files.closes, 2);
}

TEST_F(Catalogue, LaterLoadsAppendAndNeverWin) {
    load(record("Cancel", "A"), 1);
    // The context is not released, so the second load adds to the records of the first. The
    // earlier Cancel record is found first and keeps "A", while Print had no record yet and gains
    // "C".
    host().files.put("vorl.cat", record("Cancel", "B") + record("Print", "C"));
    ASSERT_EQ(plugin->getCommandList(&count, list.data()), RESULT_OK);
    EXPECT_EQ(cancel(), "A");
    EXPECT_EQ(print(), "C");
}

TEST_F(Catalogue, ReadFailureKeepsWhatWasStored) {
    const std::string first = record("Cancel", "A");
    host().files.put("vorl.cat", first + record("Print", "B"));
    // The first record has 19 bytes, so reads fail from offset 26, just after the "B". A field is
    // stored when its delimiter arrives, so the "B" is lost and Print keeps its English text.
    host().files.files["vorl.cat"].failAtOffset =
        static_cast<int64_t>(first.size()) + 7;  // "Print$B", its delimiter never read
    start(1, {{5, "vorl.cat"}});
    EXPECT_EQ(cancel(), "A");
    EXPECT_EQ(print(), "Print");
    // A failed read still ends with the file being closed.
    EXPECT_EQ(host().files.closes, 1);
}

TEST_F(Catalogue, UnreadableOrMissingCatalogueLeavesEnglish) {
    host().files.put("vorl.cat", record("Cancel", "A"));
    host().files.files["vorl.cat"].readable = false;
    start(1, {{5, "vorl.cat"}});
    EXPECT_EQ(cancel(), "Cancel");
    // The failed open gave no handle, so there is nothing to read or to close.
    EXPECT_EQ(host().files.closes, 0);
    EXPECT_EQ(host().files.reads, 0);
}

TEST_F(Catalogue, CountOnlyCallOpensNothing) {
    host().files.put("vorl.cat", record("Cancel", "A"));
    // Initializes directly instead of through start, which would load the catalogue and hide what
    // the count-only call does.
    ASSERT_EQ(initialize(1), RESULT_OK);
    ASSERT_EQ(plugin->setResource(5, "vorl.cat"), RESULT_OK);
    ASSERT_EQ(plugin->getCommandList(&count, nullptr), RESULT_OK);
    EXPECT_TRUE(host().files.openedPaths.empty());
}

TEST_F(Catalogue, SharedRecordsAndRepeatedPagesShowOneTranslation) {
    load(record("#1", "Nr. 1") + record("Realignment", "Neu ausrichten") + record("Skip >>", "Weiter >>"), 1);
    // From page 4, button 1 skips to page 6 and button 2 prints and goes to page 5, so both
    // branches are walked to reach the two pages with a "#1" picker.
    int32_t status = 0;
    Parameter *page2 = click(firstPage(2), 1, status);
    Parameter *page4 = click(page2, 1, status);
    Parameter *page6 = click(page4, 1, status);
    Parameter *page7 = click(page6, 1, status);
    Parameter *page5 = click(page4, 2, status);
    ASSERT_TRUE(page5 && page7);
    EXPECT_STREQ(page5->pickers[0].label, "Nr. 1");
    // Compares pointers, not text: both pages must show the very same translated string.
    EXPECT_EQ(page5->pickers[0].label, page7->pickers[0].label);
    // Page 4 is shown a second time here. Its labels are already translated and "Weiter >>" is not
    // a key, so the repeated localization must leave the translation in place.
    Parameter *again = click(page5, 0, status);  // Realignment back to page 4
    EXPECT_EQ(again, page4);
    EXPECT_STREQ(page4->buttons[1].label, "Weiter >>");
    EXPECT_STREQ(page5->buttons[0].label, "Neu ausrichten");
}

TEST_F(Catalogue, PageIsLocalizedEvenWhenItsWriteFailed) {
    load(record("Clean", "Reinigen"), 1);
    // The first write fails, so the click returns no page and the result page can be looked at
    // only after a second click that succeeds.
    host().printer.failAtCall = 1;
    int32_t status = 0;
    EXPECT_EQ(click(firstPage(0), 1, status), nullptr);
    EXPECT_EQ(status, STATUS_STREAM_ERROR);
    // The result page was localized before the failure was looked at.
    host().printer.failAtCall = 0;
    Parameter *page = click(firstPage(0), 1, status);
    ASSERT_NE(page, nullptr);
    EXPECT_STREQ(page->buttons[0].label, "Reinigen");
}

TEST_F(Catalogue, ReleaseRestoresEnglishAndNextContextStartsAfresh) {
    // The two columns differ, so a text left over from this context would be recognizable in the
    // next one, which uses column 11.
    load(record("Cancel", "Abbrechen", "취소") + record("Print", "Drucken", "인쇄"), 1);
    int32_t status = 0;
    Parameter *result = click(firstPage(0), 1, status);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(cancel(), "Abbrechen");
    ASSERT_EQ(plugin->release(), RESULT_OK);
    EXPECT_EQ(cancel(), "Cancel");  // read after the table was freed: must be the built-in text
    EXPECT_EQ(print(), "Print");

    // This file leaves out Print on purpose: if a record of the released context survived, it
    // would show up in that label.
    host().files.put("vorl.cat", record("Cancel", "Abbrechen", "취소"));
    start(11, {{5, "vorl.cat"}});
    EXPECT_EQ(cancel(), "취소");
    EXPECT_EQ(print(), "Print");  // not the earlier translation
}

}  // namespace
