// Zeroed arrays for the model loader, large ones on huge pages (see huge_pages.cpp), and the
// choice of which large buffers get huge pages. No OpenGL here.
#pragma once

#include <cstddef>

// Whether the loader asks for huge pages for its large buffers (the model's arrays and the file
// text, from HugePageMinBytes up). On by default: the loader benchmark measured them to pay.
// Turning them off is there for that benchmark's side-by-side comparison.
void SetLoaderHugePages(bool on);

constexpr size_t HugePageMinBytes = size_t(1) << 20;

// A fresh anonymous mapping of at least *bytes, zeroed; null when it cannot be mapped. From
// HugePageMinBytes up, while the loader uses huge pages, it is whole huge pages at a huge page
// boundary, and *bytes grows to its length. Freed with SystemUnmapMemory(buffer, *bytes).
void* MapLargeBuffer(size_t* bytes);

// count entries of size bytes, zeroed and 16-byte aligned; null when count is 0, the size
// overflows or memory runs out.
void* AllocateZeroed(size_t count, size_t size);
// Frees an array from AllocateZeroed; null is ignored.
void FreeArray(void* array);
