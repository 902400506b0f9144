// Every text the host can be shown is registered with its built-in text, and
// the shipped catalogue translates each of them in every column.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "hostlib/session/plugin.h"
#include "commands/command_table.h"
#include "commands/text_registry.h"
#include "core/localization.h"
#include "tests/support/plugin_pages.h"
#include "tests/support/test_host.h"

namespace {

using vorl::test::pluginpages::kPages;

// Stores the address of each record's label pointer rather than its text, so two buttons with the
// same wording still count as two fields.
template <typename Record>
void addLabels(std::set<const char **> &fields, Record *records, int32_t count) {
    for (int32_t i = 0; i < count; ++i) fields.insert(&records[i].label);
}

// Walks the command table and the pages without consulting the registry, which makes the result an
// independent measure for it.
std::set<const char **> everyTextField() {
    std::set<const char **> fields;
    for (auto &command : vorl::plugin::CommandHandler) fields.insert(&command.name);
    for (Parameter *page : kPages) {
        fields.insert(&page->message);
        addLabels(fields, page->pickers, page->pickerCount);
        addLabels(fields, page->buttons, page->buttonCount);
        addLabels(fields, page->bitmaps, page->bitmapCount);
        addLabels(fields, page->radioButtons, page->radioButtonCount);
    }
    return fields;
}

TEST(Texts, RegistryHoldsEveryFieldOnceWithItsTextAtLoad) {
    std::set<const char **> registered;
    for (const vorl::plugin::LocalizedText &entry : vorl::plugin::localizedTexts()) {
        EXPECT_TRUE(registered.insert(entry.field).second) << "registered twice: " << entry.builtin;
        // Compares pointers, not characters: the record must hold the very pointer the registry
        // keeps as the built-in text.
        EXPECT_EQ(*entry.field, entry.builtin) << "record does not start at its built-in text";
    }
    // Comparing whole sets catches both a shown field that was not registered and a registered
    // field that no command or page has.
    EXPECT_EQ(registered, everyTextField());
}

TEST(Texts, ShippedCatalogueTranslatesEveryTextInEveryColumn) {
    std::ifstream file(VORL_SHIPPED_CATALOGUE, std::ios::binary);
    ASSERT_TRUE(file) << VORL_SHIPPED_CATALOGUE;
    vorl::test::host().reset();
    vorl::test::host().files.put("vorl.cat", std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {}));
    const HostServices services = vorl::test::TestHost::services();
    // A catalogue record has twelve fields, the key at index 0 and translations at 1 to 11, so the
    // loop covers each translation column.
    for (int32_t language = 1; language <= 11; ++language) {
        ASSERT_EQ(vorlInitialize("texts test", &services, language), RESULT_OK);
        ASSERT_EQ(vorlSetResource(5, "vorl.cat"), RESULT_OK);
        vorl::host::CommandList list{};
        int32_t count = 0;
        // The catalogue is read during this call, so slot 5 has to be set before it.
        ASSERT_EQ(vorlGetCommandList(&count, list.data()), RESULT_OK);
        for (const vorl::plugin::LocalizedText &entry : vorl::plugin::localizedTexts()) {
            vorl::plugin::localizeMessage(entry.field);
            EXPECT_NE(*entry.field, entry.builtin) << "column " << language << " lacks \"" << entry.builtin << "\"";
        }
        ASSERT_EQ(vorlRelease(), RESULT_OK);
        // Release must point the fields back at the built-in texts; otherwise a leftover
        // translation could satisfy the next column's check.
        for (const vorl::plugin::LocalizedText &entry : vorl::plugin::localizedTexts())
            EXPECT_EQ(*entry.field, entry.builtin);
    }
    EXPECT_TRUE(vorl::test::host().allocator.live.empty());
}

}  // namespace
