// Which blocks in use keep the heap's pages resident: a library put before the C library's
// allocator (LD_PRELOAD) for a soak run. It notes every block the program allocates, with the
// calls that made it, and on request writes, for every resident page of the heap that holds
// less than half a page in use, which blocks share it and where they were made. A page that one
// small block keeps resident costs a whole page of memory: over a long run, such pages are the
// growth that the bytes in use do not show.
//
//   LD_PRELOAD=libdalmora_heap_pages.so dalmora_soak --heap-pages PREFIX ...
//
// The soak run calls dalmora_heap_pages(path) after each of its memory measurements. Blocks made
// after the first call count as "made since". Only the glibc allocator is known here: the library
// passes every call on to it. Nothing in it allocates from the heap it watches.

#include <dlfcn.h>
#include <limits.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
void* __libc_malloc(std::size_t);
void __libc_free(void*);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
}

namespace {

constexpr int kFrames = 14;
constexpr int kOwnFrames = 2;  // the hook and the allocation function it stands for
constexpr unsigned kBlockBits = 23;
constexpr std::uint32_t kBlockSlots = 1u << kBlockBits;
constexpr unsigned kStackBits = 19;
constexpr std::uint32_t kStackSlots = 1u << kStackBits;
constexpr std::size_t kPage = 4096;
constexpr std::size_t kMostPages = std::size_t{1} << 17;  // a heap of 512 MB
constexpr std::uint32_t kSparse = kPage / 2;             // a page with less in use than this
constexpr std::size_t kChunkHeader = 16;                 // the allocator's own bytes before a block

struct Block {
    std::uintptr_t at = 0;
    std::uint32_t size = 0;
    std::uint32_t stack = 0;
    std::uint64_t made = 0;  // its number among all allocations
};

struct Stack {
    std::uint64_t hash = 0;
    void* frames[kFrames] = {};
    double pinned = 0;       // bytes of sparse pages charged to it, shared by what each block holds there
    double pinnedSince = 0;  // of that, by blocks made since the first report
    std::uint64_t blocks = 0;
    std::uint64_t blocksSince = 0;
    std::uint64_t bytes = 0;
};

Block* blocks = nullptr;
Stack* stacks = nullptr;
pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
thread_local bool busy __attribute__((tls_model("initial-exec"))) = false;
std::uint64_t allocations = 0;
std::uint64_t since = UINT64_MAX;

template <typename T>
T* mapped(std::size_t count) {
    void* memory = mmap(nullptr, sizeof(T) * count, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return memory == MAP_FAILED ? nullptr : static_cast<T*>(memory);
}

bool ready() {
    if (blocks == nullptr) {
        blocks = mapped<Block>(kBlockSlots);
        stacks = mapped<Stack>(kStackSlots);
    }
    return blocks != nullptr && stacks != nullptr;
}

std::uint32_t slotOf(std::uintptr_t at) {
    return static_cast<std::uint32_t>(((at >> 4) * 0x9E3779B97F4A7C15ull) >> (64 - kBlockBits));
}

std::uint32_t stackOf(void* const* frames, int count) {
    std::uint64_t hash = 1469598103934665603ull;
    for (int i = 0; i < count; ++i) hash = (hash ^ reinterpret_cast<std::uintptr_t>(frames[i])) * 1099511628211ull;
    if (hash == 0) hash = 1;
    std::uint32_t slot = static_cast<std::uint32_t>(hash >> (64 - kStackBits));
    for (std::uint32_t probes = 0; probes < kStackSlots; ++probes) {
        Stack& stack = stacks[slot];
        if (stack.hash == hash) return slot;
        if (stack.hash == 0) {
            stack.hash = hash;
            for (int i = 0; i < count && i < kFrames; ++i) stack.frames[i] = frames[i];
            return slot;
        }
        slot = (slot + 1) & (kStackSlots - 1);
    }
    return 0;  // every stack slot taken: counted with the first
}

void note(void* at, std::size_t size) {
    if (at == nullptr || busy) return;
    busy = true;
    void* frames[kFrames + kOwnFrames];
    const int count = backtrace(frames, kFrames + kOwnFrames);
    pthread_mutex_lock(&lock);
    if (ready()) {
        std::uint32_t slot = slotOf(reinterpret_cast<std::uintptr_t>(at));
        while (blocks[slot].at != 0 && blocks[slot].at != reinterpret_cast<std::uintptr_t>(at)) {
            slot = (slot + 1) & (kBlockSlots - 1);
        }
        Block& block = blocks[slot];
        block.at = reinterpret_cast<std::uintptr_t>(at);
        block.size = size > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(size);
        block.stack = stackOf(frames + kOwnFrames, count > kOwnFrames ? count - kOwnFrames : 0);
        block.made = ++allocations;
    }
    pthread_mutex_unlock(&lock);
    busy = false;
}

// Linear probing, emptied by moving later entries of the same run back into the gap.
void forget(void* at) {
    if (at == nullptr || busy || blocks == nullptr) return;
    pthread_mutex_lock(&lock);
    std::uint32_t slot = slotOf(reinterpret_cast<std::uintptr_t>(at));
    while (blocks[slot].at != reinterpret_cast<std::uintptr_t>(at)) {
        if (blocks[slot].at == 0) {
            pthread_mutex_unlock(&lock);
            return;
        }
        slot = (slot + 1) & (kBlockSlots - 1);
    }
    std::uint32_t gap = slot;
    for (std::uint32_t next = (slot + 1) & (kBlockSlots - 1); blocks[next].at != 0; next = (next + 1) & (kBlockSlots - 1)) {
        const std::uint32_t home = slotOf(blocks[next].at);
        const bool staysAfterGap = gap <= next ? (home > gap && home <= next) : (home > gap || home <= next);
        if (!staysAfterGap) {
            blocks[gap] = blocks[next];
            gap = next;
        }
    }
    blocks[gap] = Block{};
    pthread_mutex_unlock(&lock);
}

// The report's own buffers, outside the heap it looks at.
std::uint32_t pageInUse[kMostPages];
std::uint32_t pageBlocks[kMostPages];
unsigned char pageResident[kMostPages];
Stack* ranked[kStackSlots];
char maps[1 << 20];

struct Out {
    int fd;
    void print(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char line[4096];
        va_list arguments;
        va_start(arguments, format);
        const int length = std::vsnprintf(line, sizeof line, format, arguments);
        va_end(arguments);
        if (length > 0) (void)!write(fd, line, static_cast<std::size_t>(length) < sizeof line ? length : sizeof line - 1);
    }
};

// The main heap's range, from the process's map.
bool heapRange(std::uintptr_t& low, std::uintptr_t& high) {
    const int fd = open("/proc/self/maps", O_RDONLY);
    if (fd < 0) return false;
    std::size_t got = 0;
    for (ssize_t n; (n = read(fd, maps + got, sizeof maps - 1 - got)) > 0;) got += static_cast<std::size_t>(n);
    close(fd);
    maps[got] = 0;
    const char* heap = std::strstr(maps, "[heap]");
    if (heap == nullptr) return false;
    while (heap > maps && heap[-1] != '\n') --heap;
    unsigned long from = 0;
    unsigned long to = 0;
    if (std::sscanf(heap, "%lx-%lx", &from, &to) != 2) return false;
    low = from;
    high = to;
    return true;
}

// Calls `visit(page, bytes of the block on that page)` for each page a block (with the
// allocator's header before it) lies on.
template <typename Visit>
void eachPage(const Block& block, std::uintptr_t low, std::size_t pages, Visit visit) {
    const std::uintptr_t from = block.at - kChunkHeader;
    const std::uintptr_t to = block.at + block.size;
    for (std::uintptr_t page = from & ~(kPage - 1); page < to; page += kPage) {
        const std::size_t index = (page - low) / kPage;
        if (index >= pages) return;
        const std::uintptr_t start = from > page ? from : page;
        const std::uintptr_t end = to < page + kPage ? to : page + kPage;
        visit(index, static_cast<std::uint32_t>(end - start));
    }
}

void report(const char* path) {
    Out out{open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644)};
    if (out.fd < 0) return;
    std::uintptr_t low = 0;
    std::uintptr_t high = 0;
    if (!heapRange(low, high)) {
        out.print("no heap\n");
        close(out.fd);
        return;
    }
    std::size_t pages = (high - low) / kPage;
    if (pages > kMostPages) pages = kMostPages;
    if (mincore(reinterpret_cast<void*>(low), pages * kPage, pageResident) != 0) std::memset(pageResident, 1, pages);
    std::memset(pageInUse, 0, sizeof pageInUse);
    std::memset(pageBlocks, 0, sizeof pageBlocks);
    for (std::uint32_t s = 0; s < kStackSlots; ++s) {
        Stack& stack = stacks[s];
        stack.pinned = stack.pinnedSince = 0;
        stack.blocks = stack.blocksSince = stack.bytes = 0;
    }
    const auto inHeap = [&](const Block& block) { return block.at != 0 && block.at >= low && block.at < high; };
    std::uint64_t heapBlocks = 0;
    std::uint64_t heapBytes = 0;
    for (std::uint32_t i = 0; i < kBlockSlots; ++i) {
        if (!inHeap(blocks[i])) continue;
        ++heapBlocks;
        heapBytes += blocks[i].size;
        eachPage(blocks[i], low, pages, [](std::size_t page, std::uint32_t bytes) {
            pageInUse[page] += bytes;
            ++pageBlocks[page];
        });
    }
    std::size_t resident = 0;
    std::size_t residentEmpty = 0;
    std::size_t sparse = 0;
    for (std::size_t page = 0; page < pages; ++page) {
        if ((pageResident[page] & 1) == 0) continue;
        ++resident;
        if (pageBlocks[page] == 0) ++residentEmpty;
        else if (pageInUse[page] < kSparse) ++sparse;
    }
    for (std::uint32_t i = 0; i < kBlockSlots; ++i) {
        const Block& block = blocks[i];
        if (!inHeap(block)) continue;
        Stack& stack = stacks[block.stack];
        const bool isNew = block.made > since;
        ++stack.blocks;
        stack.blocksSince += isNew ? 1 : 0;
        stack.bytes += block.size;
        eachPage(block, low, pages, [&](std::size_t page, std::uint32_t bytes) {
            if ((pageResident[page] & 1) == 0 || pageInUse[page] >= kSparse) return;
            const double share = static_cast<double>(kPage) * bytes / pageInUse[page];
            stack.pinned += share;
            if (isNew) stack.pinnedSince += share;
        });
    }
    out.print("heap %zu pages, %zu resident, %zu of them sparse (less than %u bytes in use), %zu with no block; "
              "%llu blocks in use, %llu kB\n",
              pages, resident, sparse, kSparse, residentEmpty, static_cast<unsigned long long>(heapBlocks),
              static_cast<unsigned long long>(heapBytes / 1024));
    std::size_t count = 0;
    for (std::uint32_t s = 0; s < kStackSlots; ++s) {
        if (stacks[s].pinned > 0) ranked[count++] = &stacks[s];
    }
    std::qsort(ranked, count, sizeof ranked[0], [](const void* a, const void* b) {
        const double x = (*static_cast<Stack* const*>(a))->pinned;
        const double y = (*static_cast<Stack* const*>(b))->pinned;
        return x < y ? 1 : x > y ? -1 : 0;
    });
    for (std::size_t k = 0; k < count && k < 200; ++k) {
        const Stack& stack = *ranked[k];
        out.print("stack pinned %.0f since %.0f blocks %llu since %llu bytes %llu\n", stack.pinned, stack.pinnedSince,
                  static_cast<unsigned long long>(stack.blocks), static_cast<unsigned long long>(stack.blocksSince),
                  static_cast<unsigned long long>(stack.bytes));
        for (const void* frame : stack.frames) {
            if (frame == nullptr) break;
            Dl_info where{};
            if (dladdr(frame, &where) != 0 && where.dli_fname != nullptr) {
                char module[4096];
                out.print("  frame %s 0x%lx %s\n", realpath(where.dli_fname, module) != nullptr ? module : where.dli_fname,
                          static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(frame) -
                                                     reinterpret_cast<std::uintptr_t>(where.dli_fbase)),
                          where.dli_sname != nullptr ? where.dli_sname : "?");
            } else {
                out.print("  frame ? %p ?\n", frame);
            }
        }
    }
    close(out.fd);
}

// The unwinder is loaded before the first block is noted: loading it allocates.
__attribute__((constructor)) void loadUnwinder() {
    busy = true;
    void* frames[2];
    (void)backtrace(frames, 2);
    busy = false;
}

}  // namespace

extern "C" {

// The report, written to `path`. The first call also marks what is made from then on.
__attribute__((visibility("default"))) void dalmora_heap_pages(const char* path) {
    pthread_mutex_lock(&lock);
    busy = true;  // what the report's own calls allocate (qsort, dladdr) is not noted, nor waited for
    if (ready()) report(path);
    if (since == UINT64_MAX) since = allocations;
    busy = false;
    pthread_mutex_unlock(&lock);
}

void* malloc(std::size_t size) noexcept {
    void* at = __libc_malloc(size);
    note(at, size);
    return at;
}
void* calloc(std::size_t count, std::size_t size) noexcept {
    void* at = __libc_calloc(count, size);
    note(at, count * size);
    return at;
}
void free(void* at) noexcept {
    forget(at);
    __libc_free(at);
}
void* realloc(void* old, std::size_t size) noexcept {
    forget(old);
    void* at = __libc_realloc(old, size);
    note(at, size);
    return at;
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
    void* at = __libc_memalign(alignment, size);
    note(at, size);
    return at;
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept { return memalign(alignment, size); }
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
    void* at = __libc_memalign(alignment, size);
    if (at == nullptr) return ENOMEM;
    note(at, size);
    *out = at;
    return 0;
}
void* valloc(std::size_t size) noexcept { return memalign(kPage, size); }

}  // extern "C"
