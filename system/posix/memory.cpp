// Memory from the system on POSIX systems (the heap's settings are glibc's).
#include "system/memory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace {
bool HeapTuned = false;
constexpr size_t HugePageBytes = SystemHugePageBytes;
// The allocator's ceiling for the mapping threshold on 64-bit systems (half its largest heap).
constexpr size_t MappingThresholdBytes = size_t(32) << 20;
constexpr size_t ReserveBlockBytes = size_t(16) << 20;
constexpr int MaxReserveBlocks = 64;
}  // namespace

void SystemTuneHeap(size_t reserveBytes) {
    if (HeapTuned) return;
    HeapTuned = true;
#if defined(M_MMAP_THRESHOLD) && defined(M_TRIM_THRESHOLD)
    // Blocks below the threshold come from the heap. A block with a mapping of its own goes back
    // to the system when it is freed, and the next one is faulted in again page by page.
    if (mallopt(M_MMAP_THRESHOLD, int(MappingThresholdBytes)) == 0) return;
    // Freed memory at the top of the heap stays for the next allocation instead of being trimmed.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    // Grow the heap by the reserve in blocks below the threshold, mark the stretch for huge pages
    // (the system's "madvise" mode) and give the blocks back: later allocations are carved from
    // it, and each 2 MB of it costs one fault when first touched.
    void* blocks[MaxReserveBlocks];
    int count = 0;
    for (size_t taken = 0; taken < reserveBytes && count < MaxReserveBlocks; taken += ReserveBlockBytes) {
        blocks[count] = std::malloc(ReserveBlockBytes);
        if (blocks[count] == nullptr) break;
        ++count;
    }
    if (count > 0) {
        uintptr_t low = UINTPTR_MAX, high = 0;
        for (int i = 0; i < count; ++i) {
            const uintptr_t at = reinterpret_cast<uintptr_t>(blocks[i]);
            if (at < low) low = at;
            if (at + ReserveBlockBytes > high) high = at + ReserveBlockBytes;
        }
        const uintptr_t start = (low + HugePageBytes - 1) & ~(HugePageBytes - 1);
        const uintptr_t end = high & ~(HugePageBytes - 1);
#ifdef MADV_HUGEPAGE
        // Gaps between the blocks (had the heap not grown in one piece) are refused; the rest is
        // still marked.
        if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#endif
    }
    while (count > 0) std::free(blocks[--count]);
#else
    (void)reserveBytes;
#endif
}

void* SystemMapMemory(size_t bytes) {
    void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return map == MAP_FAILED ? nullptr : map;
}

void* SystemMapHugePages(size_t* bytes) {
    // Whole huge pages at a huge page boundary: the kernel gives a huge page only to an aligned
    // 2 MB piece, and the ends of an unaligned mapping would be faulted in 4 KB at a time.
    const size_t huge = HugePageBytes;
    if (*bytes > SIZE_MAX - 2 * huge) return nullptr;
    const size_t length = (*bytes + huge - 1) / huge * huge;
    void* map = mmap(nullptr, length + huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(map);
    const uintptr_t aligned = (start + huge - 1) / huge * huge;
    if (aligned > start) munmap(map, aligned - start);
    munmap(reinterpret_cast<void*>(aligned + length), start + huge - aligned);
    void* memory = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(memory, length, MADV_HUGEPAGE);  // a hint; without it the pages stay small
#endif
    *bytes = length;
    return memory;
}

void SystemUnmapMemory(void* memory, size_t bytes) {
    if (memory) munmap(memory, bytes);
}
