/*
 * Tests the template command from three sides: its keys against the plug-in's text constants, its
 * escaping against the plug-in's loader, and the helper functions on literal strings. The first
 * two tests get their records from templateOfThePlugin, which runs runTemplate on the real
 * plug-in, and split them with lines. A record is a key followed by eleven "$", so both tests cut
 * eleven characters off the end to get the key, still in its escaped form.
 */
#include "apps/vorl/tools/catalogue_template.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "apps/vorl/tools/catalogue_format.h"
#include "commands/texts.h"
#include "apps/vorl/tools/tool_commands.h"
#include "tests/support/walk_fixture.h"

namespace {

using vorl::tools::escapeField;

// getline drops the line feed and yields nothing after a final one, so "a\nb\n" gives two
// elements, not three. A missing final line feed would go unnoticed here, which is why the first
// test looks at the catalogue's last character itself.
std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// runTemplate returns 1 and warns on err when a text can't be a key, so the two expectations also
// establish that the plug-in shows no such text. They are EXPECT because ASSERT works in void
// functions only.
std::string templateOfThePlugin() {
    std::ostringstream out, err;
    EXPECT_EQ(vorl::tools::runTemplate(vorl::test::pluginPath(), "-", out, err), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    return out.str();
}

TEST(CatalogueTemplate, ListsEveryTextOfThePluginOnceWithElevenEmptyColumns) {
    namespace t = vorl::plugin::text;
    const std::set<std::string> builtIn = {t::nozzleCheck,
                                           t::headCleaning,
                                           t::headAlignment,
                                           t::cancel,
                                           t::print,
                                           t::clean,
                                           t::finish,
                                           t::start,
                                           t::printNozzleCheckPattern,
                                           t::next,
                                           t::skip,
                                           t::realignment,
                                           t::good,
                                           t::cleaningNeeded,
                                           t::allColors,
                                           t::allExceptBlack,
                                           t::blackOnly,
                                           t::set1,
                                           t::set2,
                                           t::set3,
                                           t::set4,
                                           t::set5,
                                           t::nozzleCheckPage1,
                                           t::nozzleCheckPage2,
                                           t::headCleaningPage1,
                                           t::headCleaningPage2,
                                           t::headAlignmentPage1,
                                           t::headAlignmentPage2,
                                           t::headAlignmentPage3,
                                           t::headAlignmentPage4,
                                           t::headAlignmentPage5,
                                           t::headAlignmentPage6,
                                           t::headAlignmentPage7};
    const std::string catalogue = templateOfThePlugin();
    ASSERT_FALSE(catalogue.empty());
    EXPECT_EQ(catalogue.back(), '\n');
    std::multiset<std::string> keys;
    for (const std::string &line : lines(catalogue)) {
        // This has to stop the test: for a line of 5 bytes, size() - 11 would wrap round to a huge
        // position and substr would throw.
        ASSERT_GE(line.size(), 11u);
        EXPECT_EQ(line.substr(line.size() - 11), std::string(11, '$')) << line;
        const std::string key = line.substr(0, line.size() - 11);
        EXPECT_EQ(key.find('$'), std::string::npos) << line;
        keys.insert(vorl::tools::unescapeField(key));
    }
    // keys is a multiset so that a text written twice counts twice and fails against builtIn,
    // which holds each text once.
    EXPECT_EQ(keys, std::multiset<std::string>(builtIn.begin(), builtIn.end()));
}

// The plug-in's own loader is the judge of the escaping: each record gets a
// translation made from its own key, and every field of every page must then
// show "T:" and its built-in text.
TEST(CatalogueTemplate, ThePluginsLoaderReadsEveryKeyBackAsItsText) {
    vorl::test::LoadedPlugin loaded;
    const vorl::host::WizardMap map = vorl::host::walkWizards(vorl::test::pluginPath(), nullptr).value();
    std::string translated;
    for (const std::string &line : lines(templateOfThePlugin())) {
        const std::string key = line.substr(0, line.size() - 11);
        // One of the eleven "$" goes before the translation and ten follow it, so the column count
        // is kept: "Cancel" becomes "Cancel$T:Cancel" and ten "$".
        translated += key + "$T:" + key + std::string(10, '$') + "\n";
    }

    // map leads to live records: the same const map yields the translated texts further down. The
    // built-in texts must therefore be copied out before the plug-in gets the catalogue.
    const std::vector<std::string> builtIn = vorl::test::fieldTexts(map);
    auto &host = vorl::test::host();
    host.reset();
    host.printer.recordCalls = false;
    host.files.put("vorl.cat", translated);
    const HostServices services = vorl::test::TestHost::services();
    ASSERT_EQ(loaded.plugin->initialize("test", &services, 1), RESULT_OK);
    ASSERT_EQ(loaded.plugin->setResource(5, "vorl.cat"), RESULT_OK);
    std::vector<CommandHandler *> commands(3);
    int32_t count = 3;
    ASSERT_EQ(loaded.plugin->getCommandList(&count, commands.data()), RESULT_OK);
    // Pages other than the first are localized when a button returns them.
    for (const auto &edge : map.edges) {
        if (!edge.to) continue;
        // The button pressed is passed in the record itself, so selectedButton is set for the call
        // and put back for later edges from the same page. The resulting status is not looked at;
        // the call is made for the texts it changes.
        Parameter *page = map.pages[edge.from].record;
        const int32_t selected = page->selectedButton;
        page->selectedButton = edge.button;
        int32_t status = STATUS_NONE;
        loaded.plugin->performCommand(vorl::test::TestHost::writeCallback(), page, &status);
        page->selectedButton = selected;
    }
    const std::vector<std::string> shown = vorl::test::fieldTexts(map);
    for (size_t c = 0; c < map.commands.size(); ++c) EXPECT_EQ(commands[c]->name, "T:" + map.commands[c].name);
    loaded.plugin->release();
    ASSERT_EQ(shown.size(), builtIn.size());
    for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], "T:" + builtIn[i]);
}

TEST(CatalogueTemplate, WritesKeysTheLoaderReadsBackAndRefusesTheRest) {
    const struct {
        std::string text;
        std::optional<std::string> key;
    } cases[] = {
        {"Plain", "Plain"},
        {"Two\nlines", "Two\\nlines"},
        {"Say \"hi\"", "Say \\\"hi\\\""},
        {"C:\\temp", "C:\\temp"},    // a backslash that starts no escape is written as it is
        {"a\\\nb", "a\\\\nb"},       // backslash, line feed: the backslash stays before the escape
        {"C:\\new", std::nullopt},   // "\n" would read as a line feed
        {"Price $5", std::nullopt},  // "$" ends a field
        {std::string(2047, 'x'), std::string(2047, 'x')},
        {std::string(2048, 'x'), std::nullopt},
    };
    for (const auto &c : cases) {
        // An empty optional stands for a refusal. The message is cut at 20 characters because two
        // of the texts are over 2,000 long.
        EXPECT_EQ(escapeField(c.text), c.key) << c.text.substr(0, 20);
        if (c.key) {
            EXPECT_EQ(vorl::tools::unescapeField(*c.key), c.text);
        }
    }
    // A repeated text gives one record, and a refused one is reported beside the catalogue without
    // stopping the others.
    const auto result = vorl::tools::makeTemplate({"Cancel", "Price $5", "Cancel"});
    EXPECT_EQ(result.catalogue, "Cancel$$$$$$$$$$$\n");
    EXPECT_EQ(result.unwritable, std::vector<std::string>{"Price $5"});
}

}  // namespace
