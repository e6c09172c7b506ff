#include "app/heap_policy.h"

#include <cstdlib>  // which C library this is

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace dalmora {

void keepTheHeapCompact() {
#if defined(__GLIBC__)
    // The library's own starting figures, made fixed: from 128 kB a block is mapped on its own,
    // and a free end of the heap past 128 kB goes back to the system.
    constexpr int kLargeBlock = 128 * 1024;
    ::mallopt(M_MMAP_THRESHOLD, kLargeBlock);
    ::mallopt(M_TRIM_THRESHOLD, kLargeBlock);
    // Small blocks freed join their free neighbours at once rather than waiting apart, each
    // size on its own list, for a block of their size: a gap left between blocks that live on
    // is one larger gap, taken by the next block of any size, and pages fill up again rather
    // than each keeping a few small blocks. The per-thread cache of recent frees still serves
    // the blocks freed and taken again most often.
    ::mallopt(M_MXFAST, 0);
#endif
}

}  // namespace dalmora
