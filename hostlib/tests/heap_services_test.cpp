// The memory the program lends the plug-in: every request gets a distinct,
// writable block of its size, a zero-byte one included, and each goes back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>

#include "hostlib/session/heap_services.h"

namespace {

TEST(HeapServices, EverySizeGetsItsOwnWritableBlock) {
    std::set<void *> blocks;
    for (const uint32_t size : {0u, 1u, 8u, 65536u, 1u << 20}) {
        void *block = vorl::host::heapAllocate(size);
        ASSERT_NE(block, nullptr) << size;
        // The whole size is usable (the sanitizers catch a smaller block).
        std::memset(block, 0xA5, size == 0 ? 1 : size);
        EXPECT_TRUE(blocks.insert(block).second) << size;
    }
    for (void *block : blocks) EXPECT_EQ(vorl::host::heapFree(block), 0);
}

// The plug-in's context block, given back at the end of a session, serves
// the next session's (not unmapped and mapped again); two at once are two.
TEST(HeapServices, ALargeBlockGivenBackServesTheNext) {
    constexpr uint32_t kContext = 409904;
    void *first = vorl::host::heapAllocate(kContext);
    void *second = vorl::host::heapAllocate(kContext);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    std::memset(first, 1, kContext);
    std::memset(second, 2, kContext);
    EXPECT_EQ(vorl::host::heapFree(first), 0);
    void *again = vorl::host::heapAllocate(kContext);
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizers see every block go back
    EXPECT_EQ(again, first);
#endif
    std::memset(again, 3, kContext);
    EXPECT_EQ(vorl::host::heapFree(again), 0);
    EXPECT_EQ(vorl::host::heapFree(second), 0);
}

}  // namespace
