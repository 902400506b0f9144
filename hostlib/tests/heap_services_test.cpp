// The memory the program lends the plug-in: every request gets a distinct,
// writable block of its size, a zero-byte one included, and each goes back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>

#include "hostlib/heap_services.h"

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

}  // namespace
