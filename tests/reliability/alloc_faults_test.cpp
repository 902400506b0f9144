// A whole host session with its Nth allocation failing, for every N until a
// session runs without a failure: each call answers with its documented
// result, nothing the host can reach points into freed storage, and after
// vorlRelease every block the host handed out came back exactly once, in the
// documented order.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>

#include "hostlib/session/plugin.h"
#include "tests/reliability/host_session.h"

namespace vorl::test::reliability {
namespace {

constexpr int32_t kUntouched = 77;
constexpr int kSlots = 5;
constexpr int32_t kLanguage = 1;

// Paths of the three rounds of vorlSetResource; every one names a file.
std::string roundPath(int round, int slot) { return "round" + std::to_string(round) + "/slot" + std::to_string(slot); }

// Every text and image path of a page that the host can read.
std::vector<const char *> pageTexts(const Parameter *page) {
    std::vector<const char *> texts{page->message};
    for (int32_t i = 0; i < page->pickerCount; ++i) texts.push_back(page->pickers[i].label);
    for (int32_t i = 0; i < page->buttonCount; ++i) texts.push_back(page->buttons[i].label);
    for (int32_t i = 0; i < page->bitmapCount; ++i) {
        texts.push_back(page->bitmaps[i].label);
        texts.push_back(page->bitmaps[i].path);
    }
    for (int32_t i = 0; i < page->radioButtonCount; ++i) texts.push_back(page->radioButtons[i].label);
    return texts;
}

class AllocationSweep {
public:
    AllocationSweep(const std::array<Parameter *, kPageCount> &pages, int failAt) : pages_(pages), failAt_(failAt) {}

    // Runs the session; returns false once the allocation to fail was never reached.
    bool run() {
        vorl::test::TestHost &host = vorl::test::host();
        host.reset();
        putFiles();
        host.allocator.failAt = failAt_;

        initialize();
        for (int slot = 1; slot <= kSlots; ++slot) setResource(slot, roundPath(1, slot));
        fetchList();
        runEveryCommand();
        for (int slot = 1; slot <= kSlots; ++slot) setResource(slot, roundPath(2, slot));
        checkReachable();
        fetchList();
        // The images show these slots' copies: new paths must not free them.
        setResource(1, roundPath(3, 1));
        setResource(4, roundPath(3, 4));
        checkReachable();
        release();
        return host.allocator.allocations >= failAt_;
    }

private:
    void putFiles() {
        vorl::test::TestHost &host = vorl::test::host();
        for (int round = 1; round <= 3; ++round) {
            host.files.put(roundPath(round, 2), sheetBytes(1300, 0x11));
            host.files.put(roundPath(round, 3), sheetBytes(700, 0x5A));
            host.files.put(roundPath(round, 5), std::string("Nozzle Check$Duesentest$$$$$$$$$$\n"));
        }
    }

    bool failsHere(int64_t allocationsBefore) const {
        return allocationsBefore < failAt_ && vorl::test::host().allocator.allocations >= failAt_;
    }

    void initialize() {
        const HostServices services = vorl::test::TestHost::services();
        const int64_t before = vorl::test::host().allocator.allocations;
        const int32_t result = plugin().initialize("allocation sweep", &services, kLanguage);
        context_ = !failsHere(before);
        EXPECT_EQ(result, context_ ? RESULT_OK : ERR_NO_MEMORY);
    }

    void setResource(int slot, const std::string &path) {
        vorl::test::Allocator &allocator = vorl::test::host().allocator;
        const int64_t before = allocator.allocations;
        const int32_t result = plugin().setResource(slot, path.c_str());
        if (!context_) {
            EXPECT_EQ(result, ERR_BAD_ARGUMENT) << "slot " << slot << " without a context";
            EXPECT_EQ(allocator.allocations, before) << "a call without a context allocated";
            return;
        }
        ASSERT_EQ(allocator.allocations, before + 1) << "one exact-size copy per path";
        const bool failed = failsHere(before);
        EXPECT_EQ(result, failed ? ERR_NO_MEMORY : RESULT_OK) << "slot " << slot;
        slotPath_[slot] = failed ? std::nullopt : std::optional<std::string>(path);
        // The copy is the last block handed out (an earlier copy may have been freed since).
        const auto copy = std::find_if(allocator.events.rbegin(), allocator.events.rend(),
                                       [](const vorl::test::BlockEvent &event) { return event.allocated; });
        slotCopy_[slot] = failed ? nullptr : copy->block;
    }

    void fetchList() {
        int32_t count = -1;
        EXPECT_EQ(plugin().getCommandList(&count, nullptr), RESULT_OK);
        EXPECT_EQ(count, 3);
        vorl::host::CommandList list{};
        const int opensBefore = vorl::test::host().files.opens + vorl::test::host().files.failedOpens;
        const int32_t result = plugin().getCommandList(&count, list.data());
        if (!context_) {
            EXPECT_EQ(result, ERR_BAD_ARGUMENT);
            EXPECT_EQ(list[0], nullptr);
            EXPECT_EQ(vorl::test::host().files.opens + vorl::test::host().files.failedOpens, opensBefore);
            return;
        }
        EXPECT_EQ(result, RESULT_OK);
        list_ = {list[0], list[1], list[2]};
        // The images now show the slots' copies as they are at this moment.
        shownGood_ = slotPath_[4];
        shownCleaning_ = slotPath_[1];
        shownCopies_ = {slotCopy_[4], slotCopy_[1]};
        if (slotPath_[5]) catalogueLoaded_ = true;
        EXPECT_STREQ(list[0]->name, catalogueLoaded_ ? "Duesentest" : "Nozzle Check");
        checkReachable();
    }

    // Clicks a button; a page the host was given must come back, or null.
    void click(PageId page, int32_t button, PageId next, int32_t status) {
        vorl::test::TestHost &host = vorl::test::host();
        pages_[page]->selectedButton = button;
        int32_t got = kUntouched;
        Parameter *returned = plugin().performCommand(vorl::test::TestHost::writeCallback(), pages_[page], &got);
        if (!context_) {
            EXPECT_EQ(returned, nullptr);
            EXPECT_EQ(got, kUntouched) << "the status changed without a context";
            EXPECT_EQ(host.printer.callCount, 0) << "a write without a context";
            EXPECT_EQ(host.clock.calls, 0) << "the clock was read without a context";
            EXPECT_EQ(host.files.opens + host.files.failedOpens, 0) << "a file was opened without a context";
            return;
        }
        EXPECT_EQ(returned, next == kNoPage ? nullptr : pages_[next]);
        EXPECT_EQ(got, status);
        if (returned != nullptr) reached_.insert(returned);
        checkReachable();
    }

    void runEveryCommand() {
        vorl::test::TestHost &host = vorl::test::host();
        click(kNozzle1, 1, kNozzle2, STATUS_CONTINUE);
        click(kNozzle2, 1, kNoPage, STATUS_FINISH);
        click(kCleaning1, 1, kCleaning2, STATUS_CONTINUE);
        click(kCleaning2, 1, kNoPage, STATUS_FINISH);
        host.printer.recordCalls = false;
        click(kAlign1, 1, kAlign2, STATUS_CONTINUE);
        click(kAlign2, 2, kAlign3, STATUS_CONTINUE);
        click(kAlign3, 2, kAlign4, STATUS_CONTINUE);
        const size_t before = host.printer.received.size();
        click(kAlign4, 2, kAlign5, STATUS_CONTINUE);
        if (context_) {
            // The black sheet carries its file only when slot 2 holds a path.
            const size_t sheet = 1048831 + (slotPath_[2] ? 1300 : 0);
            EXPECT_EQ(host.printer.received.size() - before, sheet);
        }
        click(kAlign5, 2, kAlign6, STATUS_CONTINUE);
        click(kAlign6, 1, kAlign7, STATUS_CONTINUE);
        click(kAlign7, 2, kNoPage, STATUS_FINISH);
        host.printer.reset();
    }

    static bool inBlock(const void *p, const void *block, uint32_t size) {
        const auto *at = static_cast<const char *>(p);
        const auto *start = static_cast<const char *>(block);
        return at >= start && at < start + size;
    }

    bool pointsIntoFreedBlock(const void *p) const {
        const vorl::test::Allocator &allocator = vorl::test::host().allocator;
        for (const auto &[block, size] : allocator.live) {
            if (inBlock(p, block, size)) return false;
        }
        for (const vorl::test::BlockEvent &event : allocator.events) {
            if (event.allocated && event.block != nullptr && inBlock(p, event.block, event.size)) return true;
        }
        return false;
    }

    void expectImage(const Bitmap &image, const std::optional<std::string> &shown) {
        if (!shown) {
            EXPECT_EQ(image.path, nullptr);
            return;
        }
        ASSERT_NE(image.path, nullptr) << image.label << " should show " << *shown;
        EXPECT_FALSE(pointsIntoFreedBlock(image.path));
        EXPECT_STREQ(image.path, shown->c_str());
    }

    // Live are exactly the context block, its slot array, the slots' copies
    // and the copies the images show: an earlier copy no image shows is
    // freed at once, and nothing else is kept.
    void expectLiveBlocks() {
        const vorl::test::Allocator &allocator = vorl::test::host().allocator;
        std::set<void *> expected;
        if (!released_ && failAt_ != 1) expected.insert(allocator.events[0].block);
        if (context_) {
            expected.insert(allocator.events[1].block);
            for (void *copy : slotCopy_) expected.insert(copy);
            for (void *copy : shownCopies_) expected.insert(copy);
        }
        expected.erase(nullptr);
        std::set<void *> live;
        for (const auto &[block, size] : allocator.live) live.insert(block);
        EXPECT_EQ(live, expected);
    }

    // Every text the host has been handed is readable and not in freed storage.
    void checkReachable() {
        expectLiveBlocks();
        for (const CommandHandler *command : list_) {
            if (command == nullptr) continue;
            EXPECT_FALSE(pointsIntoFreedBlock(command->name)) << "command " << command->id;
            reached_.insert(command->parameter);
        }
        for (const Parameter *page : reached_) {
            for (const char *text : pageTexts(page)) EXPECT_FALSE(text != nullptr && pointsIntoFreedBlock(text));
        }
        if (reached_.count(pages_[kNozzle2]) != 0) {
            expectImage(pages_[kNozzle2]->bitmaps[0], shownGood_);
            expectImage(pages_[kNozzle2]->bitmaps[1], shownCleaning_);
        }
    }

    void release() {
        vorl::test::Allocator &allocator = vorl::test::host().allocator;
        const size_t eventsBefore = allocator.events.size();
        const std::map<void *, uint32_t> liveBefore = allocator.live;
        EXPECT_EQ(plugin().release(), RESULT_OK);
        EXPECT_TRUE(allocator.live.empty()) << allocator.live.size() << " blocks never returned";
        EXPECT_TRUE(allocator.badFrees.empty()) << "a block returned twice or never handed out";

        std::vector<void *> freed;
        for (size_t i = eventsBefore; i < allocator.events.size(); ++i) freed.push_back(allocator.events[i].block);
        EXPECT_EQ(freed.size(), liveBefore.size());
        // Slot copies in slot order, then any retained copies, the slot array, the block.
        std::vector<void *> copies;
        for (int slot = 1; slot <= kSlots; ++slot) {
            if (context_ && slotCopy_[slot] != nullptr) copies.push_back(slotCopy_[slot]);
        }
        ASSERT_GE(freed.size(), copies.size());
        EXPECT_TRUE(std::equal(copies.begin(), copies.end(), freed.begin()));
        const std::vector<vorl::test::BlockEvent> &events = allocator.events;
        if (failAt_ != 1 && !freed.empty()) {
            EXPECT_EQ(freed.back(), events[0].block) << "the context block goes last";
        }
        if (context_ && freed.size() >= 2) {
            EXPECT_EQ(freed[freed.size() - 2], events[1].block) << "the slot array before it";
        }

        // What the host still holds is the built-in English and no image path.
        shownGood_.reset();
        shownCleaning_.reset();
        shownCopies_ = {};
        context_ = false;
        released_ = true;
        checkReachable();
        for (const CommandHandler *command : list_) {
            if (command != nullptr && command->id == 1) {
                EXPECT_STREQ(command->name, "Nozzle Check");
            }
        }
    }

    const std::array<Parameter *, kPageCount> &pages_;
    const int failAt_;
    bool context_ = false;
    bool released_ = false;
    bool catalogueLoaded_ = false;
    std::array<std::optional<std::string>, kSlots + 1> slotPath_{};
    std::array<void *, kSlots + 1> slotCopy_{};
    std::optional<std::string> shownGood_;
    std::optional<std::string> shownCleaning_;
    std::array<void *, 2> shownCopies_{};
    std::array<const CommandHandler *, 3> list_{};
    std::set<const Parameter *> reached_;
};

TEST(AllocationFaults, EveryAllocationOfASessionFailingInTurn) {
    std::array<Parameter *, kPageCount> pages{};
    {
        const Session walk;  // the page records are static: their addresses outlive the context
        for (int i = 0; i < kPageCount; ++i) pages[static_cast<size_t>(i)] = walk.page(static_cast<PageId>(i));
    }
    int failAt = 1;
    for (;; ++failAt) {
        SCOPED_TRACE(testing::Message() << "allocation " << failAt << " fails");
        const bool injected = AllocationSweep(pages, failAt).run();
        if (testing::Test::HasFailure() || !injected) break;
    }
    // Context, slot array and three rounds of paths (5 + 5 + 2).
    EXPECT_EQ(failAt, 15) << "the session should make 14 allocations";
}

}  // namespace
}  // namespace vorl::test::reliability
