#include "hostlib/session/heap_services.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>

namespace vorl::host {

namespace {

// The plug-in takes one large block a session (its context, about 400 KB)
// and gives it back at the end. The C allocator maps a block of that size
// on its own and unmaps it when it is freed, which costs the process a
// flush of its address space: one such block given back is kept for the
// next request instead, and goes with the process at its end. The
// sanitizers' builds leave every block to the allocator, so that they see
// each use after it was given back.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kKeepLargeBlock = false;
#else
constexpr bool kKeepLargeBlock = true;
#endif
constexpr size_t kLargeBlock = 128 * 1024;
std::atomic<void *> kept{nullptr};

}  // namespace

void *heapAllocate(uint32_t size) {
    if (kKeepLargeBlock && size >= kLargeBlock) {
        if (void *block = kept.exchange(nullptr)) {
            if (malloc_usable_size(block) >= size) return block;
            std::free(block);
        }
    }
    return std::malloc(size == 0 ? 1 : size);
}

int32_t heapFree(void *block) {
    if (kKeepLargeBlock && block != nullptr && malloc_usable_size(block) >= kLargeBlock) {
        void *empty = nullptr;
        if (kept.compare_exchange_strong(empty, block)) return 0;
    }
    std::free(block);
    return 0;
}

}  // namespace vorl::host
