/*
 * Wraps malloc and free in fixed signatures; a zero size asks for one byte, so null means failure.
 */
#include "hostlib/heap_services.h"

#include <cstdlib>

namespace vorl::host {

void *heapAllocate(uint32_t size) { return std::malloc(size == 0 ? 1 : size); }

int32_t heapFree(void *block) {
    std::free(block);
    return 0;
}

}  // namespace vorl::host
