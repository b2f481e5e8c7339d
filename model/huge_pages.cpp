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

void SetLoaderHugePages(bool on) {
    HugePages = on;
}

void* MapLargeBuffer(size_t bytes) {
    void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return nullptr;
    // A hint; without it the pages stay small.
    if (HugePages && bytes >= HugePageMinBytes) madvise(map, bytes, MADV_HUGEPAGE);
    return map;
}

void* AllocateZeroed(size_t count, size_t size) {
    if (count == 0) return nullptr;
    if (size != 0 && count > (SIZE_MAX - sizeof(ArrayHeader)) / size) return nullptr;
    const size_t bytes = count * size + sizeof(ArrayHeader);
    ArrayHeader* header = nullptr;
    if (bytes >= MappedArrayMinBytes) {
        void* map = MapLargeBuffer(bytes);
        if (!map) return nullptr;
        header = static_cast<ArrayHeader*>(map);
        header->mappedBytes = bytes;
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
