// Memory from the system on Windows (VirtualAlloc). The heap needs no settings here: large blocks
// already stay with the process heap once freed.
#include "system/memory.h"

#include <windows.h>

#include <cstdint>

void SystemTuneHeap(size_t) {}

void* SystemMapMemory(size_t bytes) {
    if (bytes == 0) bytes = 1;
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void* SystemMapHugePages(size_t* bytes) {
    // Large pages need a privilege that ordinary accounts lack, so the pages stay small; the
    // mapping still covers whole huge pages at a huge-page boundary, as callers may count on.
    const size_t huge = SystemHugePageBytes;
    if (*bytes > SIZE_MAX - 2 * huge) return nullptr;
    const size_t length = (*bytes + huge - 1) / huge * huge;
    // Reserve room for an aligned stretch, give it back and take the aligned part: another thread
    // may take the address meanwhile, so try a few times.
    for (int attempt = 0; attempt < 8; ++attempt) {
        void* probe = VirtualAlloc(nullptr, length + huge, MEM_RESERVE, PAGE_NOACCESS);
        if (!probe) return nullptr;
        const uintptr_t aligned = (reinterpret_cast<uintptr_t>(probe) + huge - 1) / huge * huge;
        VirtualFree(probe, 0, MEM_RELEASE);
        void* memory =
            VirtualAlloc(reinterpret_cast<void*>(aligned), length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (memory) {
            *bytes = length;
            return memory;
        }
    }
    return nullptr;
}

void SystemUnmapMemory(void* memory, size_t) {
    if (memory) VirtualFree(memory, 0, MEM_RELEASE);
}
