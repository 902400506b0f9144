// A catalogue that holds terminal commands (a window title, the clipboard,
// a carriage return over a label, bytes that are not UTF-8): every place the
// program shows its texts shows them as visible text, and the checker
// refuses the catalogue.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "apps/vorl/tests/run_vorl.h"

namespace {

using vorl::test::Result;
using vorl::test::runVorl;

// The shipped catalogue with hostile German texts for the command's name
// and the buttons of the nozzle check's first page.
std::string hostileCatalogue(const std::string &dir) {
    std::string text = vorl::test::readFile(VORL_DATA_DIR "/vorl.cat");
    const auto replace = [&](const std::string &from, const std::string &to) {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    replace("$D\xC3\xBCsentest$", "$D\x1b]0;owned\x07\x1b]52;c;ZWNobw==\x07\xC3\xBCsentest$");
    replace("$Abbrechen$", "$Abbrechen\rDrucken\xFF$");
    replace("$Drucken$", "$\x1b[2JDrucken$");
    replace("$Annuler$", "$Annul\xE9r$");  // Latin-1, in a column not shown
    const std::string path = dir + "/hostile.cat";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Only our own layout reaches the terminal: line feeds and no escape at all
// here (no pictures on a pipe).
void expectPlainText(const std::string &text) {
    for (const char c : text) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << text;
    EXPECT_EQ(text.find("\xFF"), std::string::npos) << text;
}

// A locale name from the environment that carries terminal commands is
// quoted as text in the note that names it.
TEST(VisibleText, TheEnvironmentNeverCommandsTheTerminal) {
    const Result result = runVorl({.args = {"list"}, .env = {{"LC_ALL", ""}, {"LANG", "x\x1b]0;pwned\a"}}});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(result.err.find("no column for") != std::string::npos) << result.err;
    expectPlainText(result.err);
    expectPlainText(result.out);
}

TEST(VisibleText, CatalogueTextsNeverCommandTheTerminal) {
    vorl::test::TempDir dir;
    std::string catalogue;
    ASSERT_NO_FATAL_FAILURE(catalogue = hostileCatalogue(dir.path()));
    const std::vector<std::string> global = {"--catalogue", catalogue, "--language", "de"};

    const auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), global.begin(), global.end());
        return runVorl({.args = args, .cwd = dir.path()});
    };
    const Result list = run({"list"});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_NE(list.out.find("D\\e]0;owned\\x07\\e]52;c;ZWNobw==\\x07\xC3\xBCsentest"), std::string::npos) << list.out;

    // In a page, in the choice it echoes, and in an error message (in German,
    // like the pages).
    const Result page = run({"run", "nozzle-check", "-a", "1"});
    EXPECT_EQ(page.exitCode, 3) << page.err;
    EXPECT_NE(page.out.find("1 [Abbrechen\\rDrucken\xEF\xBF\xBD]*  2 [\\e[2JDrucken]"), std::string::npos) << page.out;
    EXPECT_NE(page.out.find("-> Schaltfläche „Abbrechen\\rDrucken\xEF\xBF\xBD“"), std::string::npos) << page.out;
    const Result error = run({"run", "nozzle-check", "-a", "Senden"});
    EXPECT_EQ(error.exitCode, 2);
    EXPECT_NE(error.err.find("die Schaltflächen sind 1 \"Abbrechen\\rDrucken\xEF\xBF\xBD\", 2 \"\\e[2JDrucken\""),
              std::string::npos)
        << error.err;
    for (const Result *result : {&list, &page, &error}) {
        expectPlainText(result->out);
        expectPlainText(result->err);
    }

    const Result check = runVorl({.args = {"catalogue", "check", "--strict", catalogue}, .cwd = dir.path()});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_NE(check.out.find("error: control character \\e in a text"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("error: control character \\r in a text"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("is not UTF-8"), std::string::npos) << check.out;
    expectPlainText(check.out);
}

}  // namespace
