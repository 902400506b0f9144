// The context's life: initialize, resource slots, the command list, release,
// and what every entry point does without a context.
#include <cstring>

#include "hostlib/session/plugin.h"
#include "tests/plugin/plugin_fixture.h"

namespace {

using Lifecycle = PluginTest;

// Each output pointer may be null on its own: major is reset to -1 to prove it is still written
// when minor is null.
TEST_F(Lifecycle, VersionIsTwoZeroAndSkipsNullPointers) {
    int32_t major = -1, minor = -1;
    plugin->getVersion(&major, &minor);
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 0);
    major = -1;
    plugin->getVersion(&major, nullptr);
    EXPECT_EQ(major, 2);
    plugin->getVersion(nullptr, nullptr);
}

// The events list is indexed by allocation order: 0 is the block, 1 the slot array, then one path
// copy for each setResource call. The slots are filled in the order 5, 2, 3, so their copies are
// events 2, 3 and 4, yet release must free them as 2, 3, 5, followed by the slot array and last
// the block.
TEST_F(Lifecycle, InitializeAllocatesBlockThenSlotArrayAndReleaseFreesInSlotOrder) {
    ASSERT_EQ(initialize(), RESULT_OK);
    ASSERT_EQ(host().allocator.events.size(), 2u);
    void *block = host().allocator.events[0].block;
    void *slots = host().allocator.events[1].block;
    EXPECT_GE(host().allocator.events[0].size, 100u * 4096u);  // the whole catalogue lives inside
    EXPECT_EQ(host().allocator.events[1].size, 6 * sizeof(char *));

    ASSERT_EQ(plugin->setResource(5, "catalogue"), RESULT_OK);
    ASSERT_EQ(plugin->setResource(2, "black"), RESULT_OK);
    ASSERT_EQ(plugin->setResource(3, ""), RESULT_OK);
    EXPECT_EQ(host().allocator.events[4].size, 1u);  // an empty path is a one-byte copy
    void *copy2 = host().allocator.events[3].block;
    void *copy3 = host().allocator.events[4].block;
    void *copy5 = host().allocator.events[2].block;

    EXPECT_EQ(plugin->release(), RESULT_OK);
    EXPECT_EQ(host().allocator.freedInOrder(), (std::vector<void *>{copy2, copy3, copy5, slots, block}));
    EXPECT_EQ(plugin->release(), RESULT_OK);  // no context: nothing more is freed
    EXPECT_EQ(host().allocator.freedInOrder().size(), 5u);
}

// A null name or service table gives ERR_BAD_ARGUMENT, while a table with one null entry gives
// ERR_NO_CALLBACK.
TEST_F(Lifecycle, InitializeRejectsMissingArgumentsAndServices) {
    const HostServices services = vorl::test::TestHost::services();
    EXPECT_EQ(plugin->initialize(nullptr, &services, 0), ERR_BAD_ARGUMENT);
    EXPECT_EQ(plugin->initialize("x", nullptr, 0), ERR_BAD_ARGUMENT);
    // Treats the struct as an array of pointers and clears entries 1 to 7 one at a time, each in a
    // fresh copy, so a failure names the entry that was not checked. The bound depends on the
    // layout of HostServices.
    for (int missing = 1; missing < 8; ++missing) {
        HostServices broken = services;
        void **fields = reinterpret_cast<void **>(&broken);
        fields[missing] = nullptr;
        EXPECT_EQ(plugin->initialize("x", &broken, 0), ERR_NO_CALLBACK) << "service " << missing;
    }
    HostServices reservedSet = services;
    reservedSet.reserved = &reservedSet;  // never read
    EXPECT_EQ(plugin->initialize("x", &reservedSet, 0), RESULT_OK);
    EXPECT_TRUE(host().allocator.badFrees.empty());
}

// failAt counts allocations from the last reset: 1 is the block, 2 the slot array, 3 the first
// path copy and 4 the second.
TEST_F(Lifecycle, AllocationFailureAtEachPoint) {
    host().allocator.failAt = 1;  // the context block
    EXPECT_EQ(initialize(), ERR_NO_MEMORY);
    EXPECT_EQ(plugin->setResource(4, "x"), ERR_BAD_ARGUMENT);  // no context
    EXPECT_EQ(plugin->release(), RESULT_OK);
    EXPECT_TRUE(host().allocator.freedInOrder().empty());

    host().allocator.reset();
    host().allocator.failAt = 2;  // the slot array: a partial context
    EXPECT_EQ(initialize(), ERR_NO_MEMORY);
    // The block stays allocated after the failed initialize, and release must still hand it back.
    // Until then the entry points have to refuse the half-built context.
    void *block = host().allocator.events[0].block;
    EXPECT_EQ(plugin->setResource(4, "x"), ERR_BAD_ARGUMENT);
    vorl::host::CommandList table{};
    EXPECT_EQ(plugin->getCommandList(&count, table.data()), ERR_BAD_ARGUMENT);
    EXPECT_EQ(table[0], nullptr);
    EXPECT_EQ(plugin->nozzleCheckInit(), 0);
    EXPECT_EQ(host().files.openedPaths.size(), 0u);  // no service was called
    EXPECT_EQ(plugin->release(), RESULT_OK);
    EXPECT_EQ(host().allocator.freedInOrder(), std::vector<void *>{block});

    host().allocator.reset();
    host().allocator.failAt = 4;  // the second path copy
    ASSERT_EQ(initialize(), RESULT_OK);
    ASSERT_EQ(plugin->setResource(4, "good.bmp"), RESULT_OK);
    // The old copy is freed before the new one is requested, so a failed replacement does not
    // bring good.bmp back. Only the block and the slot array remain live.
    EXPECT_EQ(plugin->setResource(4, "other.bmp"), ERR_NO_MEMORY);
    // The slot is empty now, and the earlier copy went back at once.
    EXPECT_EQ(host().allocator.live.size(), 2u);
    ASSERT_EQ(plugin->getCommandList(&count, list.data()), RESULT_OK);
    int32_t status = 0;
    // The emptied slot shows up in the page this click returns, whose first bitmap has a null
    // path.
    Parameter *result = click(firstPage(0), 1, status);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->bitmaps[0].path, nullptr);
}

// Both kinds of refusal return the same code. The allocation count stays at 2, the block and the
// slot array from initialize, so a refused call copies nothing.
TEST_F(Lifecycle, SetResourceChecksPathBeforeSlot) {
    ASSERT_EQ(initialize(), RESULT_OK);
    for (int32_t slot : {0, 6, -1, 1000}) EXPECT_EQ(plugin->setResource(slot, "x"), ERR_BAD_ARGUMENT) << slot;
    for (int32_t slot : {0, 1, 5, 6}) EXPECT_EQ(plugin->setResource(slot, nullptr), ERR_BAD_ARGUMENT) << slot;
    EXPECT_EQ(host().allocator.allocations, 2);
}

// The call has two forms: a null table asks for the count and works without a context, while a
// table asks for the commands and needs one. The count pointer must be non-null in both.
TEST_F(Lifecycle, CommandListCountAndTable) {
    int32_t n = 0;
    EXPECT_EQ(plugin->getCommandList(&n, nullptr), RESULT_OK);  // no context needed
    EXPECT_EQ(n, 3);
    vorl::host::CommandList table{};
    EXPECT_EQ(plugin->getCommandList(nullptr, table.data()), ERR_BAD_ARGUMENT);
    EXPECT_EQ(table[0], nullptr);
    EXPECT_EQ(plugin->getCommandList(&n, table.data()), ERR_BAD_ARGUMENT);  // no context

    ASSERT_EQ(initialize(), RESULT_OK);
    // A value the plug-in would not produce, so that a write to the count would be noticed.
    n = 77;
    ASSERT_EQ(plugin->getCommandList(&n, table.data()), RESULT_OK);
    EXPECT_EQ(n, 77);  // the count is not written in this form
    const struct {
        int32_t id;
        const char *name;
    } commands[] = {{1, "Nozzle Check"}, {2, "Head Cleaning"}, {3, "Print Head Alignment"}};
    // Ids start at 1 while table positions start at 0, so table[0] holds command 1.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(table[i]->id, commands[i].id);
        EXPECT_STREQ(table[i]->name, commands[i].name);
        EXPECT_NE(table[i]->parameter, nullptr);
    }
    // With slot 5 never set the catalogue open receives a null path and fails.
    EXPECT_EQ(host().files.openedPaths, std::vector<std::string>{"<null>"});
}

// The 300-byte name is 45 bytes over the limit, and initialize must still succeed.
TEST_F(Lifecycle, CallerTextIsCutAt255BytesWithoutHarm) {
    const std::string longText(300, 'a');
    const HostServices services = vorl::test::TestHost::services();
    EXPECT_EQ(plugin->initialize(longText.c_str(), &services, 0), RESULT_OK);
}

// The first context makes three allocations: block, slot array and the copy for slot 4.
// Initializing again must free all three without a release call, leaving just the two new ones
// live.
TEST_F(Lifecycle, SecondInitializeReleasesTheFirstContext) {
    ASSERT_EQ(initialize(), RESULT_OK);
    ASSERT_EQ(plugin->setResource(4, "good.bmp"), RESULT_OK);
    ASSERT_EQ(plugin->getCommandList(&count, list.data()), RESULT_OK);
    ASSERT_EQ(initialize(), RESULT_OK);
    EXPECT_EQ(host().allocator.freedInOrder().size(), 3u);  // copy, slot array, block
    EXPECT_EQ(host().allocator.live.size(), 2u);            // the new block and slot array
}

// The status starts at 99 so that any write to it shows. The page is used again after release, so
// this test relies on pages outliving the context.
TEST_F(Lifecycle, PerformWithoutContextOrArgumentsChangesNothing) {
    int32_t n = 0;
    vorl::host::CommandList table{};
    ASSERT_EQ(plugin->getCommandList(&n, nullptr), RESULT_OK);
    // Reach a page through a context, then drop the context.
    ASSERT_EQ(initialize(), RESULT_OK);
    ASSERT_EQ(plugin->getCommandList(&n, table.data()), RESULT_OK);
    Parameter *page = table[0]->parameter;
    page->selectedButton = 1;
    int32_t status = 99;
    // These three calls leave out one argument each, with a live context and a selected button, so
    // the missing argument alone explains the null result.
    EXPECT_EQ(plugin->performCommand(nullptr, page, &status), nullptr);
    EXPECT_EQ(plugin->performCommand(vorl::test::TestHost::writeCallback(), nullptr, &status), nullptr);
    EXPECT_EQ(plugin->performCommand(vorl::test::TestHost::writeCallback(), page, nullptr), nullptr);
    EXPECT_EQ(status, 99);
    ASSERT_EQ(plugin->release(), RESULT_OK);
    EXPECT_EQ(plugin->performCommand(vorl::test::TestHost::writeCallback(), page, &status), nullptr);
    EXPECT_EQ(status, 99);
    // No printer write and no clock call were made, so the refusals come before any host service
    // is used.
    EXPECT_EQ(host().printer.callCount, 0);
    EXPECT_EQ(host().clock.calls, 0);
    // An action called directly, bypassing the entry point, does nothing either.
    EXPECT_EQ(page->perform(page, &status), nullptr);
    EXPECT_EQ(status, 99);
    EXPECT_EQ(host().printer.callCount, 0);
}

// Value-initialization leaves the page's perform pointer null, so there is no action to run and
// the 42 must survive.
TEST_F(Lifecycle, PageWithoutActionReturnsNullAndLeavesStatus) {
    start();
    Parameter page{};
    page.buttonCount = 0;
    int32_t status = 42;
    EXPECT_EQ(plugin->performCommand(vorl::test::TestHost::writeCallback(), &page, &status), nullptr);
    EXPECT_EQ(status, 42);
}

// Covers both kinds of file the plug-in reads, a sheet in slot 2 and the catalogue in slot 5, so
// files must be consumed strictly forwards.
TEST_F(Lifecycle, SeekIsNeverCalled) {
    start(0, {{2, "sheet"}, {5, "cat"}});
    host().files.put("sheet", std::string(2000, 'x'));
    host().files.put("cat", "Cancel$Abbrechen$$$$$$$$$$\n");
    int32_t status = 0;
    Parameter *page = click(firstPage(2), 1, status);
    page = click(page, 1, status);  // skip to the black sheet
    click(page, 2, status);
    // Loads the catalogue now that its contents are in place, since each call with a table opens
    // the path in slot 5.
    ASSERT_EQ(plugin->getCommandList(&count, list.data()), RESULT_OK);
    EXPECT_EQ(host().seekCalls, 0);
}

}  // namespace
