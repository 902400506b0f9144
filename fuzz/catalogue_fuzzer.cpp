// The catalogue loader and the localization of every page, fed arbitrary
// catalogue bytes in any language column. Input: one byte choosing the
// language (-1 to 12) and whether the list is fetched twice, then the file.
// The table must equal the reference reading, every text must show exactly
// its first translation, and release must return everything.
#include <cstring>
#include <vector>

#include "hostlib/session/plugin.h"
#include "fuzz/catalogue_model.h"
#include "fuzz/fuzz_check.h"
#include "core/context.h"
#include "core/localization.h"
#include "fuzz/plugin_state.h"
#include "commands/text_registry.h"
#include "tests/support/test_host.h"

namespace {

constexpr char kPath[] = "fuzz.cat";

void checkTable(const std::vector<vorl::fuzz::model::CatalogueEntry> &model) {
    const vorl::plugin::InfoBlock &context = *vorl::plugin::lp_info;
    FUZZ_CHECK(context.messageCount == static_cast<int32_t>(model.size()), "entry count differs from the format");
    for (size_t i = 0; i < model.size(); ++i) {
        FUZZ_CHECK(model[i].key == context.messages[i].key, "an entry's key differs from the format");
        FUZZ_CHECK(model[i].text == context.messages[i].text, "an entry's text differs from the format");
    }
}

// With every page localized, each field shows its first translation exactly.
void checkEveryTextLocalized(const std::vector<vorl::fuzz::model::CatalogueEntry> &model) {
    for (const vorl::plugin::LocalizedText &text : vorl::plugin::localizedTexts()) {
        const char *shown = *text.field;
        size_t i = 0;
        while (i < model.size() && model[i].key != text.builtin) ++i;
        if (i == model.size() || model[i].text.empty()) {
            FUZZ_CHECK(shown == text.builtin, "a text without a translation is not its English text");
        } else {
            FUZZ_CHECK(shown == vorl::plugin::lp_info->messages[i].text, "a text does not show its first translation");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const int32_t language = static_cast<int32_t>(data[0] % 14) - 1;
    const int loads = (data[0] & 0x80) != 0 ? 2 : 1;
    const std::vector<uint8_t> file(data + 1, data + size);

    vorl::test::TestHost &host = vorl::test::host();
    host.reset();
    host.allocator.reuseLargeBlocks = true;  // a context per input
    vorl::fuzz::state::restoreHostChoices();
    host.files.put(kPath, file);
    const HostServices services = vorl::test::TestHost::services();
    FUZZ_CHECK(vorlInitialize("catalogue fuzzer", &services, language) == RESULT_OK, "vorlInitialize");
    FUZZ_CHECK(vorlSetResource(5, kPath) == RESULT_OK, "vorlSetResource");

    std::vector<vorl::fuzz::model::CatalogueEntry> model;
    for (int load = 1; load <= loads; ++load) {
        int32_t count = 0;
        vorl::host::CommandList list{};
        FUZZ_CHECK(vorlGetCommandList(&count, list.data()) == RESULT_OK, "vorlGetCommandList");
        FUZZ_CHECK(host.files.opens == load && host.files.closes == load, "one close per open");
        vorl::fuzz::model::loadCatalogue(file, language, model);
        checkTable(model);
        vorl::fuzz::state::checkTexts();
    }
    for (Parameter *page : vorl::fuzz::state::pages()) vorl::plugin::localizeParameter(page);
    checkEveryTextLocalized(model);

    vorlRelease();
    vorl::fuzz::state::checkReleased(host.allocator);
    host.reset();  // nothing outlives the input, or libFuzzer runs it again to look for leaks
    return 0;
}
