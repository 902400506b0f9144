/*
 * Checks the DOT text that wizardDot writes, mostly by looking for fragments and counting pattern
 * matches, so the order of the output is left open. Most tests draw the real plug-in's wizards
 * through the map that walked shares; the quoting test builds a small map by hand, for texts with
 * awkward characters. The last test passes the graph on to Graphviz and is skipped where dot is
 * not installed.
 */
#include "apps/vorl/tools/wizard_graph.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "apps/vorl/tools/svg_render.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_host.h"

namespace {

using testing::HasSubstr;
using testing::Not;
using vorl::tools::wizardDot;

// The plug-in is walked once, on first use, and the tests share the result. A failed walk makes
// value() throw, which fails the test that asked.
const vorl::tools::WizardMap &walked() {
    static const vorl::host::WizardMap map = vorl::host::walkWizards(vorl::test::pluginPath(), nullptr).value();
    return map;
}

size_t countMatches(const std::string &text, const std::string &pattern) {
    const std::regex re(pattern);
    return static_cast<size_t>(
        std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

TEST(WizardGraph, DrawsEveryButtonAsAnEdgeAndHandsOverBetweenCommands) {
    const std::string dot = wizardDot(walked(), {0, 1, 2});
    // The start arrows don't match this pattern, as their line begins with start_, so the count is
    // that of the buttons alone.
    EXPECT_EQ(countMatches(dot, R"(page_\d+ -> )"), walked().edges.size());
    EXPECT_EQ(countMatches(dot, R"(start_\d+ -> page_\d+;)"), 3u);
    // "Clean" leads into head cleaning's first page, "Print Nozzle Check Pattern" back into the nozzle check's.
    const size_t nozzleFirst = *walked().commands[0].firstPage;
    const size_t cleaningFirst = *walked().commands[1].firstPage;
    EXPECT_THAT(dot, HasSubstr(" -> page_" + std::to_string(cleaningFirst) +
                               " [label=\"Clean\\nHEAD_CLEANING\", style=dashed"));
    EXPECT_THAT(dot, HasSubstr(" -> page_" + std::to_string(nozzleFirst) +
                               " [label=\"Print Nozzle Check Pattern\\nNOZZLE_CHECK\", style=dashed"));
    EXPECT_THAT(dot, HasSubstr("[label=\"Print\\nCONTINUE\\nsends 139 bytes in 23 writes\\nTI JS PP NC VI LD JE\", "
                               "color=\"#b22222\""));
    EXPECT_THAT(dot, HasSubstr("label=\"Nozzle Check (command 1)\""));
}

TEST(WizardGraph, OneCommandAloneEndsItsHandOversInNodesOfTheirOwn) {
    const std::string nozzle = wizardDot(walked(), {0});
    EXPECT_THAT(nozzle, HasSubstr("label=\"on to Head Cleaning\""));
    // Head cleaning is not drawn here, so there is no page for a dashed hand-over edge to reach.
    EXPECT_THAT(nozzle, Not(HasSubstr("style=dashed")));

    const std::string alignment = wizardDot(walked(), {2});
    EXPECT_EQ(countMatches(alignment, R"(page_\d+ -> )"), 19u);
    EXPECT_EQ(countMatches(alignment, R"(subgraph cluster_)"), 1u);
    EXPECT_THAT(alignment, HasSubstr("sends 1,048,932 bytes"));
    EXPECT_THAT(alignment, HasSubstr("TI JS MI PP JE\\n+ the file of resource 3\""));
    // The page titles are the first line of the message, quotes escaped.
    EXPECT_THAT(alignment, HasSubstr("[label=\"A vertical alignment sheet\\nwill be printed.\"]"));
}

TEST(WizardGraph, QuotesAndBackslashesInTextsStayInsideTheirLabels) {
    vorl::tools::WizardMap map;
    map.commands.push_back({1, "Say \"hi\" \\o/", 0});
    // The null record does no harm, since the graph is drawn from the page's message and command
    // index. The message has a second line to show that the title stops at the first.
    map.pages.push_back({nullptr, 0, "Click \"OK\"\nthen wait"});
    map.edges.push_back({0, 0, "O\"K", STATUS_FINISH, std::nullopt, 0, 0, "", {}});
    const std::string dot = wizardDot(map, {0});
    EXPECT_THAT(dot, HasSubstr("label=\"Say \\\"hi\\\" \\\\o/ (command 1)\""));
    EXPECT_THAT(dot, HasSubstr("page_0 [label=\"Click \\\"OK\\\"\"]"));
    // The end node's name is made of command index 0 and the value of STATUS_FINISH, 2.
    EXPECT_THAT(dot, HasSubstr("page_0 -> end_0_2 [label=\"O\\\"K\\nFINISH\"]"));
}

TEST(WizardGraph, GraphvizTurnsTheGraphIntoSvg) {
    if (::access("/usr/bin/dot", X_OK) != 0) GTEST_SKIP() << "Graphviz's dot is not installed";
    const vorl::test::TempDir directory;  // test runs of several builds at once share /tmp
    const std::string path = directory / "wizards.svg";
    // renderSvg returns its error message, so an empty string means success.
    ASSERT_EQ(vorl::tools::renderSvg(wizardDot(walked(), {0, 1, 2}), path), "");
    std::ifstream file(path);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string svg((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_THAT(svg, HasSubstr("<svg"));
    EXPECT_THAT(svg, HasSubstr("Print Head Alignment (command 3)"));
    std::remove(path.c_str());
}

}  // namespace
