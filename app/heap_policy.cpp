#include "app/heap_policy.h"

#include <cstdlib>  // which C library this is

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace dalmora {

void keepLargeBuffersOutOfTheHeap() {
#if defined(__GLIBC__)
    // The library's own starting figures, made fixed: from 128 kB a block is mapped on its own,
    // and a free end of the heap past 128 kB goes back to the system.
    constexpr int kLargeBlock = 128 * 1024;
    ::mallopt(M_MMAP_THRESHOLD, kLargeBlock);
    ::mallopt(M_TRIM_THRESHOLD, kLargeBlock);
#endif
}

}  // namespace dalmora
