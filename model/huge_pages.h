// Zeroed arrays for the model loader, large ones on huge pages (see huge_pages.cpp). No OpenGL
// here.
#pragma once

#include <cstddef>

// count entries of size bytes, zeroed and 16-byte aligned; null when count is 0, the size
// overflows or memory runs out.
void* AllocateZeroed(size_t count, size_t size);
// Frees an array from AllocateZeroed; null is ignored.
void FreeArray(void* array);
