// One plug-in context in the calling order: started with the shipped
// resources, its commands found by id, slug, alias or listed name in any
// letter case, and released when the session ends.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "hostlib/session/resources.h"
#include "hostlib/session/session.h"
#include "tests/support/shipped_session.h"
#include "tests/support/test_host.h"

namespace {

using vorl::host::Error;
using vorl::host::Session;

// The cast to unsigned char is needed because toupper is undefined for negative values, which the
// bytes of an umlaut have where char is signed. In the "C" locale such bytes stay as they are and
// only a to z change.
std::string upper(std::string text) {
    for (char &c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TEST(Session, FindsEachCommandByIdSlugAliasAndListedName) {
    const std::unique_ptr<vorl::host::Plugin> plugin = vorl::test::loadPlugin();
    // Declared after the plug-in, so it is destroyed first, while the plug-in it was built on is
    // still loaded.
    Session session(*plugin);
    Error error;
    // German (column 1): the listed names are the catalogue's, the slugs not.
    ASSERT_TRUE(session.start(1, vorl::test::shippedResources(), &error)) << error.message;
    EXPECT_EQ(session.resources().catalogue, VORL_SHIPPED_CATALOGUE);
    // The expected id beside a spelling that must find it: the number as text, the slug and the
    // alias, some in mixed case.
    const std::pair<int32_t, const char *> named[] = {
        {1, "1"}, {1, "nozzle-check"},   {1, "NOZZLE"},    {2, "2"}, {2, "Head-Cleaning"}, {2, "cleaning"},
        {3, "3"}, {3, "head-alignment"}, {3, "Alignment"},
    };
    for (const auto &[id, what] : named) {
        const CommandHandler *found = session.find(what);
        ASSERT_NE(found, nullptr) << what;
        EXPECT_EQ(found->id, id) << what;
    }
    // The expected list is built from the commands themselves, so it holds in any language: id,
    // slug and quoted name, joined by ", ".
    std::string choices;
    for (const CommandHandler *command : session.commands()) {
        ASSERT_NE(command, nullptr);
        // Pointers are compared: every way of looking a command up must return the same handler,
        // not an equal copy.
        EXPECT_EQ(session.byId(command->id), command);
        EXPECT_EQ(session.find(command->name), command) << command->name;
        EXPECT_EQ(session.find(upper(command->name)), command) << command->name;
        if (!choices.empty()) choices += ", ";
        choices += std::to_string(command->id) + " " + std::string(Session::slug(command->id)) + " (\"" +
                   command->name + "\")";
    }
    EXPECT_EQ(session.choices(), choices);
    // std::string makes this compare the text; two char pointers would differ even for equal
    // names.
    EXPECT_NE(session.commands()[1]->name, std::string("Head Cleaning")) << "not localized";
    // Only a whole match counts: "02" is not read as 2, "head" is a mere beginning, and the blank
    // in "cleaning " is not trimmed.
    for (const char *none : {"", "0", "4", "02", "head", "nozzle-checks", "cleaning "}) {
        EXPECT_EQ(session.find(none), nullptr) << '"' << none << '"';
    }
    EXPECT_EQ(session.byId(4), nullptr);
    // An id without a command gets a general word, not an empty text.
    EXPECT_EQ(Session::slug(4), "command");
}

TEST(Session, ReleasesTheContextWhenItEnds) {
    const std::unique_ptr<vorl::host::Plugin> plugin = vorl::test::loadPlugin();
    {
        // The inner block ends the session while the plug-in stays loaded, so the same call can be
        // made with and without a context and only that differs.
        Session session(*plugin);
        Error error;
        ASSERT_TRUE(session.start(0, vorl::test::shippedResources(), &error)) << error.message;
        EXPECT_EQ(plugin->setResource(VORL_SLOT_CATALOGUE, VORL_SHIPPED_CATALOGUE), RESULT_OK);
    }
    // Without a context the plug-in refuses a resource.
    EXPECT_EQ(plugin->setResource(VORL_SLOT_CATALOGUE, VORL_SHIPPED_CATALOGUE), ERR_BAD_ARGUMENT);
}

// Without start the lookups answer null and the list is empty, even for "1", which a started
// session finds.
TEST(Session, NotStartedItHasNoCommands) {
    const std::unique_ptr<vorl::host::Plugin> plugin = vorl::test::loadPlugin();
    const Session session(*plugin);
    EXPECT_EQ(session.find("1"), nullptr);
    EXPECT_EQ(session.byId(1), nullptr);
    EXPECT_EQ(session.choices(), "");
}

}  // namespace
