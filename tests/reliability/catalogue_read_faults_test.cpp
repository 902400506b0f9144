// The catalogue failing at every byte offset, and ending early at every
// offset: it is closed once, the table holds exactly the records whose
// translation was read in full, and a later load starts afresh at the first
// field and appends after them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostlib/session/plugin.h"
#include "commands/nozzle_check.h"
#include "core/context.h"
#include "tests/support/test_host.h"

namespace {

constexpr int32_t kLanguage = 2;
constexpr char kPath[] = "vorl.cat";

// Escapes, an empty translation and a record cut short by the file's end.
constexpr char kCatalogue[] =
    "Cancel$Abbrechen$Annuler$$$$$$$$$\n"
    "Print$Drucken$Imprimer \\\"maintenant\\\"$$$$$$$$$\n"
    "Finish$Fertig$$$$$$$$$$\n"
    "Nozzle Check$Duesentest$Test\\r\\ndes buses$$$$$$$$$\n"
    "Clean$Reinigen";

struct Entry {
    std::string key;
    std::string text;
    bool operator==(const Entry &) const = default;
};

const Entry kEntries[] = {
    {"Cancel", "Annuler"},
    {"Print", "Imprimer \"maintenant\""},
    {"Finish", ""},
    {"Nozzle Check", "Test\ndes buses"},
};

// Offsets of the delimiters that end each record's translation field: the
// record is complete once the byte there has been read.
std::vector<size_t> translationEnds() {
    std::vector<size_t> ends;
    int field = 0;
    const std::string bytes(kCatalogue);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '$' && bytes[i] != '\n') continue;
        if (field % 12 == kLanguage) ends.push_back(i);
        ++field;
    }
    return ends;
}

std::vector<Entry> table() {
    std::vector<Entry> out;
    for (int32_t i = 0; i < vorl::plugin::lp_info->messageCount; ++i) {
        out.push_back({vorl::plugin::lp_info->messages[i].key, vorl::plugin::lp_info->messages[i].text});
    }
    return out;
}

struct Ending {
    const char *name;
    bool truncated;  // the file ends there (read answers 0) rather than failing (-1)
};

constexpr Ending kEndings[] = {{"ReadFails", false}, {"FileEnds", true}};

void PrintTo(const Ending &ending, std::ostream *out) { *out << ending.name; }

class CatalogueReadFaults : public testing::TestWithParam<Ending> {};

TEST_P(CatalogueReadFaults, EveryOffset) {
    const std::string bytes(kCatalogue);
    const std::vector<size_t> ends = translationEnds();
    ASSERT_EQ(ends.size(), std::size(kEntries));
    vorl::test::TestHost &host = vorl::test::host();
    const HostServices services = vorl::test::TestHost::services();

    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
        SCOPED_TRACE(testing::Message() << GetParam().name << " at offset " << cut);
        host.reset();
        if (GetParam().truncated) {
            host.files.put(kPath, bytes.substr(0, cut));
        } else {
            host.files.put(kPath, bytes);
            host.files.files.at(kPath).failAtOffset = static_cast<int64_t>(cut);
        }
        ASSERT_EQ(vorlInitialize("catalogue sweep", &services, kLanguage), RESULT_OK);
        ASSERT_EQ(vorlSetResource(5, kPath), RESULT_OK);
        int32_t count = 0;
        vorl::host::CommandList list{};
        EXPECT_EQ(vorlGetCommandList(&count, list.data()), RESULT_OK);
        EXPECT_EQ(host.files.opens, 1);
        EXPECT_EQ(host.files.closes, 1);

        size_t complete = 0;
        while (complete < ends.size() && ends[complete] < cut) ++complete;
        const std::vector<Entry> expected(kEntries, kEntries + complete);
        EXPECT_EQ(table(), expected);
        EXPECT_STREQ(vorl::plugin::nozzleCheckButton[0].label, complete >= 1 ? "Annuler" : "Cancel");

        // The next load reads the whole file from its first field and appends.
        host.files.files.at(kPath).failAtOffset = -1;
        host.files.put(kPath, bytes);
        EXPECT_EQ(vorlGetCommandList(&count, list.data()), RESULT_OK);
        EXPECT_EQ(host.files.opens, 2);
        EXPECT_EQ(host.files.closes, 2);
        std::vector<Entry> both = expected;
        both.insert(both.end(), std::begin(kEntries), std::end(kEntries));
        EXPECT_EQ(table(), both);

        EXPECT_EQ(vorlRelease(), RESULT_OK);
        EXPECT_TRUE(host.allocator.live.empty());
        EXPECT_STREQ(vorl::plugin::nozzleCheckButton[0].label, "Cancel");
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(BothEndings, CatalogueReadFaults, testing::ValuesIn(kEndings),
                         [](const testing::TestParamInfo<Ending> &info) { return std::string(info.param.name); });

}  // namespace
