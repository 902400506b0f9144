// The memory services a host lends the plug-in, from the C allocator.
#pragma once

#include <cstdint>

namespace vorl::host {

// A block of at least size bytes (a zero-byte request still gets a block).
void *heapAllocate(uint32_t size);
int32_t heapFree(void *block);

}  // namespace vorl::host
