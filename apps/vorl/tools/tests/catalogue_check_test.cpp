/*
 * Runs checkCatalogue on small catalogues built in memory and compares its diagnostics as text.
 * line(), record() and printWith() build lines whose byte columns can be counted by hand, and
 * check() turns the diagnostics into strings that the tests search for what must or must not
 * appear. kKnown and kClean hold the same four texts, one as the plug-in has them and one as the
 * file writes them, so a change to one needs the same change to the other.
 */
#include "apps/vorl/tools/catalogue_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::AllOf;
using testing::Contains;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using vorl::tools::checkCatalogue;

// The third text holds a real line feed and the fourth bare quotes; kClean writes them with
// backslash escapes.
const std::vector<std::string> kKnown = {"Cancel", "Print", "Line one\nline two", "Say \"hi\""};

using namespace std::string_literals;

// A line of the key and fields - 1 translations "<word>N".
std::string line(const std::string &key, int fields = 12, const std::string &word = "t") {
    // fields counts the key: line("Print", 3) gives "Print$t1$t2\n", and with fields at 1 only the
    // key and the line feed remain.
    std::string text = key;
    for (int column = 1; column < fields; ++column) text += "$" + word + std::to_string(column);
    return text + "\n";
}

std::string record(const std::string &key, const std::string &word = "t") { return line(key, 12, word); }

// A record of "Print" whose column 1 holds translation.
std::string printWith(const std::string &translation) { return "Print$" + translation + line("", 12).substr(3); }

const std::string kClean =
    record("Cancel") + record("Print") + record("Line one\\nline two") + record("Say \\\"hi\\\"");

// The size comes from the string, so NUL bytes inside text reach the checker. Diagnostics about
// the whole file come out as "f.cat: ..." with no line or column.
std::vector<std::string> check(const std::string &text, const std::vector<std::string> &known = kKnown) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(text.data());
    std::vector<std::string> lines;
    for (const auto &diagnostic : checkCatalogue("f.cat", {bytes, text.size()}, known)) {
        lines.push_back(vorl::tools::formatDiagnostic(diagnostic));
    }
    return lines;
}

TEST(CatalogueCheck, AWellFormedCatalogueGivesNothing) { EXPECT_THAT(check(kClean), IsEmpty()); }

TEST(CatalogueCheck, ReportsEachFaultWhereItIs) {
    const std::string longField(2048, 'x');
    // Columns count bytes from 1. "Print$" takes 6, so a translation set by printWith starts at
    // column 7, and the 13th field of line("Print", 13) starts at 42: 6 + 9 * 3 + 2 * 4 = 41 bytes
    // come before it. The column a line's first field is read as is the number of fields before it
    // modulo 12: 12 + 13 = 25 gives 1, and 12 + 3 = 15 gives 3. Literals such as "Dr\xFC" "cken"
    // are split because a hex escape would take the following c as another digit.
    const struct {
        const char *fault;
        std::string catalogue;
        std::string diagnostic;  // a substring of one of the lines
    } cases[] = {
        {"extra field", record("Cancel") + line("Print", 13) + record("Line one\\nline two"),
         "f.cat:2:42: error: line holds 13 fields where a record has 12; the fields after the twelfth are read "
         "as the next record; from line 3 on, the columns are shifted (its first field is read as column 1)"},
        {"missing field", record("Cancel") + line("Print", 3) + record("Line one\\nline two"),
         "f.cat:2:12: error: line holds 3 fields where a record has 12; the loader fills the record with the "
         "fields that follow; from line 3 on, the columns are shifted (its first field is read as column 3)"},
        {"empty line", record("Cancel") + "\n" + record("Print"),
         "f.cat:2:1: error: empty line: the loader reads it as one more field"},
        {"CR LF", "Cancel$a$b$c$d$e$f$g$h$i$j$k\r\nPrint$a$b$c$d$e$f$g$h$i$j$k\r\n",
         "f.cat:1:29: error: line ends with CR LF (2 lines in the file)"},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + kClean,
         "f.cat:1:1: error: the file starts with a UTF-8 byte-order mark"},
        {"long field", record("Cancel") + record("Print" + longField),
         "f.cat:2:1: error: field of 2053 bytes: the loader keeps the first 2047 and drops the rest"},
        {"unknown backslash", record("Cancel") + printWith("\\tab"),
         "f.cat:2:7: warning: \"\\t\" is not an escape: the backslash stays as it is"},
        {"backslash before an escape", record("Cancel") + printWith("a\\\\nb"),
         "f.cat:2:8: warning: \"\\\\\" is not an escape"},
        {"backslash ending a field", record("Cancel") + printWith("a\\"),
         "f.cat:2:8: warning: a backslash at the end of a field is not an escape"},
        {"OSC sequence", record("Cancel") + printWith("\x1b]0;owned\x07"),
         "f.cat:2:7: error: control character \\e in a text: the program shows it as the escape it is here"},
        {"carriage return inside a text", record("Cancel") + printWith("Print\rCancel"),
         "f.cat:2:12: error: control character \\r in a text"},
        {"C1 control",
         record("Cancel") + printWith("a\xC2\x9B"
                                      "2J"),
         "f.cat:2:8: error: control character \\u009b"},
        {"not UTF-8",
         record("Cancel") + printWith("Dr\xFC"
                                      "cken"),
         "f.cat:2:9: error: byte \xEF\xBF\xBD is not UTF-8"},
        {"no final line feed", kClean + "Cancel$a",
         "f.cat:5:8: error: text after the last delimiter (1 byte): the loader drops it"},
        {"unknown key", kClean + record("Cancle"), "f.cat:5:1: warning: key \"Cancle\" matches no text of the plug-in"},
        {"duplicate key", kClean + record("Cancel", "u"),
         "f.cat:5:1: warning: duplicate key \"Cancel\": the record on line 1 comes first and wins"},
        {"empty translation",
         record("Cancel") + "Print$a$b$$d$e$f$g$h$i$j$k\n" + record("Line one\\nline two") + record("Say \\\"hi\\\""),
         "f.cat:2:11: warning: column 3: 1 of 4 texts stay in English"},
        {"empty translation, named",
         record("Cancel") + "Print$a$b$$d$e$f$g$h$i$j$k\n" + record("Line one\\nline two") + record("Say \\\"hi\\\""),
         "f.cat:2:11: note: \"Print\" is not translated in column 3"},
        {"text with no record", record("Cancel") + record("Print") + record("Line one\\nline two"),
         "f.cat: warning: 1 of 4 texts have no record and stay in English in every column"},
        {"text with no record, named", record("Cancel") + record("Print") + record("Line one\\nline two"),
         "f.cat: note: \"Say \\\"hi\\\"\" has no record"},
    };
    for (const auto &c : cases) {
        // Contains allows for other diagnostics, since many of these catalogues also leave out
        // some of the known texts.
        EXPECT_THAT(check(c.catalogue), Contains(HasSubstr(c.diagnostic))) << c.fault;
    }
}

TEST(CatalogueCheck, AShiftIsReportedOnceNotAsEveryKeyAfterIt) {
    // Line 2 lacks a field, so every later key is read from another column.
    const std::string shifted =
        record("Cancel") + line("Print", 11) + record("Line one\\nline two") + record("Say \\\"hi\\\"");
    const std::vector<std::string> lines = check(shifted);
    EXPECT_THAT(lines, Contains(HasSubstr("f.cat:2:37: error: line holds 11 fields")));
    EXPECT_THAT(lines, Not(Contains(HasSubstr("matches no text"))));
    EXPECT_THAT(lines, Not(Contains(HasSubstr("duplicate key"))));
}

TEST(CatalogueCheck, NotesWhereTheColumnsLineUpAgain) {
    // One field too many, then one too few: the third record lines up again.
    const std::string catalogue = line("Cancel", 13) + line("Print", 11) + record("Line one\\nline two");
    EXPECT_THAT(check(catalogue), Contains(HasSubstr("f.cat:3:1: note: the fields line up with the columns again")));
}

TEST(CatalogueCheck, A16BitFileIsReportedAsSuchAndNotReadFurther) {
    std::string utf16 = "\xFF\xFE";
    // The braces make a string of two characters, c and a NUL; parentheses would be read as a
    // count and a fill character.
    for (const char c : record("Cancel")) utf16 += std::string{c, '\0'};
    const std::vector<std::string> lines = check(utf16);
    EXPECT_THAT(lines, Contains(HasSubstr("f.cat:1:1: error: the file starts with a UTF-16 byte-order mark")));
    // The mark takes two bytes and the C one, so the first NUL is at column 4. The record has 42
    // characters, line feed included, and each brings one NUL.
    EXPECT_THAT(lines, Contains(HasSubstr("f.cat:1:4: error: NUL byte (42 NUL bytes in the file)")));
    // Exactly two lines: nothing is said about records or missing texts once NUL bytes are found.
    EXPECT_EQ(lines.size(), 2u);
}

TEST(CatalogueCheck, AMarkOrAnEmptyLineIsNotReportedAgainAsAnUnknownKey) {
    // The mark sits directly before the first key, and the extra line feed below adds an empty
    // field where a key is due; each has its own error already.
    EXPECT_THAT(check("\xEF\xBB\xBF" + kClean), Not(Contains(HasSubstr("matches no text of the plug-in"))));
    EXPECT_THAT(check(kClean + "\n"), Not(Contains(HasSubstr("matches no text of the plug-in"))));
}

TEST(CatalogueCheck, RecordsBeyondTheHundredthAreNeverRead) {
    std::vector<std::string> keys;
    std::string catalogue;
    for (int i = 0; i < 102; ++i) {
        keys.push_back("text " + std::to_string(i));
        catalogue += record(keys.back());
    }
    const std::vector<std::string> lines = check(catalogue, keys);
    EXPECT_THAT(lines, Contains(AllOf(HasSubstr("f.cat:101:1: error: columns 1-11: a load keeps 100 records"),
                                      HasSubstr("this record and the 1 after it are never read"))));
    // The lost records' texts are untranslated in every column.
    EXPECT_THAT(lines, Contains(HasSubstr("f.cat:101:1: warning: columns 1-11: 2 of 102 texts stay in English")));
    EXPECT_THAT(lines, Contains(HasSubstr("f.cat:101:1: note: \"text 100\" is in a record that a load of "
                                          "columns 1-11 does not read")));
}

TEST(CatalogueCheck, WithoutKnownTextsTheKeysAreNotJudged) {
    const std::vector<std::string> lines = check(record("Anything") + "Other$$$$$$$$$$$\n", {});
    EXPECT_THAT(lines, Not(Contains(HasSubstr("matches no text"))));
    // With no known texts the count is taken over the file's own two keys. "Other$" is 6 bytes, so
    // its first empty translation is at column 7.
    EXPECT_THAT(lines, Contains(HasSubstr("f.cat:2:7: warning: columns 1-11: 1 of 2 texts stay in English")));
}

TEST(CatalogueCheck, EveryCutOfAFaultyFileIsReadSafely) {
    // Cuts land inside escapes, marks, CR LF pairs and long fields; the
    // sanitizers watch every read.
    const std::string faulty =
        "\xEF\xBB\xBF" + record("Can\\rcel") + "\\r\\\\n\r\n$\\" + std::string(2050, 'y') + "$\\\"\0x"s;
    // Nothing is compared here; the test is that each prefix, from the empty one to the whole
    // text, can be read. The s suffix on the last literal keeps the NUL and the x after it.
    for (size_t length = 0; length <= faulty.size(); ++length) check(faulty.substr(0, length));
}

}  // namespace
