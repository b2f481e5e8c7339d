#include "model/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace {

// The per-model arrays. Small ones come from the heap; large ones are mapped and asked for huge
// pages: filling fresh memory 4 KB page by page costs more in faults than the parsing does, and
// pages zeroed all at once up front have left the cache by the time they are written. A header
// in front of each array says which kind it is.
struct ArrayHeader {
    size_t mappedBytes;  // 0 for a heap array
    size_t reserved;     // keeps the array 16-byte aligned
};
constexpr size_t MappedArrayMinBytes = size_t(1) << 20;

bool HugePages = true;

}  // namespace

void SetLoaderHugePages(bool on) { HugePages = on; }

void* MapLargeBuffer(size_t* bytes) {
    if (!HugePages || *bytes < HugePageMinBytes) {
        void* map = mmap(nullptr, *bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return map == MAP_FAILED ? nullptr : map;
    }
    // Whole huge pages at a huge page boundary: the kernel gives a huge page only to an aligned
    // 2 MB piece of the mapping, and the pieces at either end of an unaligned one, up to 4 MB,
    // would be faulted in 4 KB at a time (measured: 2.2 MB so took 40 times as long to fill).
    // The rest of the last huge page is zeroed for nothing, which costs far less.
    const size_t huge = HugePageBytes;
    if (*bytes > SIZE_MAX - 2 * huge) return nullptr;
    const size_t length = (*bytes + huge - 1) / huge * huge;
    void* map = mmap(nullptr, length + huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(map);
    const uintptr_t aligned = (start + huge - 1) / huge * huge;
    if (aligned > start) munmap(map, aligned - start);
    munmap(reinterpret_cast<void*>(aligned + length), start + huge - aligned);
    void* buffer = reinterpret_cast<void*>(aligned);
    madvise(buffer, length, MADV_HUGEPAGE);  // a hint; without it the pages stay small
    *bytes = length;
    return buffer;
}

void* AllocateZeroed(size_t count, size_t size) {
    if (count == 0) return nullptr;
    if (size != 0 && count > (SIZE_MAX - sizeof(ArrayHeader)) / size) return nullptr;
    const size_t bytes = count * size + sizeof(ArrayHeader);
    ArrayHeader* header = nullptr;
    if (bytes >= MappedArrayMinBytes) {
        size_t mapped = bytes;
        void* map = MapLargeBuffer(&mapped);
        if (!map) return nullptr;
        header = static_cast<ArrayHeader*>(map);
        header->mappedBytes = mapped;
    } else {
        header = static_cast<ArrayHeader*>(std::calloc(1, bytes));
        if (!header) return nullptr;
    }
    return header + 1;
}

void FreeArray(void* array) {
    if (!array) return;
    ArrayHeader* header = static_cast<ArrayHeader*>(array) - 1;
    if (header->mappedBytes) {
        munmap(header, header->mappedBytes);
    } else {
        std::free(header);
    }
}
