#include "model/huge_pages.h"

#include <cstdint>
#include <cstdlib>

#include "system/memory.h"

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
    if (!HugePages || *bytes < HugePageMinBytes) return SystemMapMemory(*bytes);
    return SystemMapHugePages(bytes);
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
        SystemUnmapMemory(header, header->mappedBytes);
    } else {
        std::free(header);
    }
}
