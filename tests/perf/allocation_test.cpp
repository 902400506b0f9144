// The plug-in takes host memory only in vorlInitialize and vorlSetResource.
// These tests drive every button of every page and every kind of catalogue
// load, and check that the host's allocator sees no allocation and no free.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/perf/catalogue_files.h"
#include "hostlib/session/plugin.h"
#include "tests/support/test_host.h"

namespace {

using vorl::test::host;

constexpr char kCatalogue[] = "catalogue.txt";
constexpr char kBlackSheet[] = "black.prn";
constexpr char kColorSheet[] = "color.prn";

// A small catalogue that translates texts the pages show, with escapes.
constexpr char kTranslations[] =
    "Cancel$Abbrechen$$$$$$$$$$\n"
    "Print$Drucken$$$$$$$$$$\n"
    "Finish$Fertig \\\"ok\\\"$$$$$$$$$$\n"
    "Next >$Weiter\\r\\n>$$$$$$$$$$\n";

class AllocationTest : public ::testing::Test {
protected:
    std::unique_ptr<vorl::host::Plugin> loaded = vorl::test::loadPlugin();
    vorl::host::Plugin &plugin = *loaded;
    vorl::host::CommandList commands{};

    void SetUp() override {
        host().reset();
        host().printer.recordCalls = false;
        host().files.put(kBlackSheet, std::vector<uint8_t>(1300, 0x5A));
        host().files.files[kBlackSheet].pieceSize = 200;
        host().files.put(kColorSheet, std::vector<uint8_t>(512 * 3, 0xA5));
    }

    void TearDown() override { plugin.release(); }

    // A fresh context whose catalogue slot names catalogue (null: never set).
    void startContext(int32_t language, const char *catalogue) {
        plugin.release();
        const HostServices services = vorl::test::TestHost::services();
        ASSERT_EQ(plugin.initialize("perf", &services, language), RESULT_OK);
        ASSERT_EQ(plugin.setResource(2, kBlackSheet), RESULT_OK);
        ASSERT_EQ(plugin.setResource(3, kColorSheet), RESULT_OK);
        ASSERT_EQ(plugin.setResource(4, "good.png"), RESULT_OK);
        if (catalogue != nullptr) {
            ASSERT_EQ(plugin.setResource(5, catalogue), RESULT_OK);
        }
        // The counter must be live: the context and its copies came through it.
        ASSERT_GE(host().allocator.allocations, 4);
    }

    size_t allocatorEvents() const { return host().allocator.events.size(); }
};

// Performs every button index (and two outside the page) of every page that
// the three commands can reach, with a printer that accepts everything and
// one that fails its first write.
TEST_F(AllocationTest, NoPerformCallTakesOrReturnsMemory) {
    host().files.put(kCatalogue, kTranslations);
    ASSERT_NO_FATAL_FAILURE(startContext(1, kCatalogue));
    int32_t count = 0;
    ASSERT_EQ(plugin.getCommandList(&count, commands.data()), RESULT_OK);

    std::vector<Parameter *> pending{commands[0]->parameter, commands[1]->parameter, commands[2]->parameter};
    std::set<Parameter *> seen(pending.begin(), pending.end());
    int performed = 0;
    while (!pending.empty()) {
        Parameter *page = pending.back();
        pending.pop_back();
        for (int32_t button = -1; button <= page->buttonCount; ++button) {
            for (const bool failing : {false, true}) {
                SCOPED_TRACE(std::string(page->message).substr(0, 40) + " button " + std::to_string(button) +
                             (failing ? ", failing printer" : ""));
                host().printer.reset();
                host().printer.recordCalls = false;
                if (failing) host().printer.failAtCall = 1;
                page->selectedButton = button;
                const size_t before = allocatorEvents();
                int32_t status = STATUS_NONE;
                Parameter *next = plugin.performCommand(vorl::test::TestHost::writeCallback(), page, &status);
                EXPECT_EQ(allocatorEvents(), before);
                ++performed;
                if (next != nullptr && seen.insert(next).second) pending.push_back(next);
            }
        }
    }
    EXPECT_EQ(seen.size(), 11u);  // 2 nozzle check, 2 head cleaning, 7 alignment pages
    EXPECT_GT(performed, 40);
    // The sheets were streamed: both files were read through to their end.
    EXPECT_EQ(host().files.openHandles(), 0);
    EXPECT_GE(host().files.opens, 4);
}

struct CatalogueCase {
    const char *name;
    int32_t language;
    std::string bytes;     // the file's contents
    bool readable;         // false: the open fails
    int64_t failAtOffset;  // a read from here fails (-1: never)
    int loads;             // vorlGetCommandList calls with a list
};

// Every kind of load: a full table of the longest fields read to the end, a
// load into a table that is already full, fields past the length limit, a
// read that fails in mid-file, an empty file and one that cannot be opened.
TEST_F(AllocationTest, NoCatalogueLoadTakesOrReturnsMemory) {
    const CatalogueCase cases[] = {
        {"full table, every column read", 11,
         vorl::test::perffiles::numberedCatalogue(100, vorl::test::perffiles::kFieldMax), true, -1, 1},
        {"second and third load into a full table", 1, vorl::test::perffiles::numberedCatalogue(101, 40), true, -1, 3},
        {"fields past the length limit", 2, vorl::test::perffiles::numberedCatalogue(3, 3000), true, -1, 2},
        {"translations with escapes", 1, kTranslations, true, -1, 1},
        {"read fails in mid-file", 1, vorl::test::perffiles::numberedCatalogue(5, 100), true, 1000, 1},
        {"empty file", 1, "", true, -1, 1},
        {"file cannot be opened", 1, "x$y\n", false, -1, 1},
    };
    for (const CatalogueCase &c : cases) {
        SCOPED_TRACE(c.name);
        host().files.put(kCatalogue, c.bytes);
        host().files.files[kCatalogue].readable = c.readable;
        host().files.files[kCatalogue].failAtOffset = c.failAtOffset;
        ASSERT_NO_FATAL_FAILURE(startContext(c.language, kCatalogue));
        const int64_t readsBefore = host().files.reads;
        const size_t before = allocatorEvents();
        for (int load = 0; load < c.loads; ++load) {
            int32_t count = 0;
            ASSERT_EQ(plugin.getCommandList(&count, commands.data()), RESULT_OK);
        }
        EXPECT_EQ(allocatorEvents(), before);
        // Guards the measurement: a readable file was read byte by byte.
        if (c.readable && !c.bytes.empty() && c.failAtOffset < 0) {
            EXPECT_GE(host().files.reads - readsBefore, static_cast<int64_t>(c.bytes.size()) / 2);
        }
    }
}

// With no catalogue slot at all, the open gets a null path and fails.
TEST_F(AllocationTest, CommandListWithoutCatalogueTakesNoMemory) {
    ASSERT_NO_FATAL_FAILURE(startContext(1, nullptr));
    const size_t before = allocatorEvents();
    int32_t count = 0;
    ASSERT_EQ(plugin.getCommandList(&count, commands.data()), RESULT_OK);
    EXPECT_EQ(allocatorEvents(), before);
    EXPECT_EQ(host().files.failedOpens, 1);
}

}  // namespace
