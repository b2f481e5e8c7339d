// System layer: how this process's heap takes memory from the system.
#pragma once

#include <cstddef>

// Sets the heap up for a program that allocates a few tens of megabytes of large blocks at
// startup (the driver's texture storage, the decoded pictures) and keeps them: large blocks come
// from the heap instead of fresh mappings of their own, memory freed stays in the heap, and the
// first `reserveBytes` of it are backed by huge pages where the system offers them. Each page of
// fresh memory costs a fault on first touch, and on a virtual machine a fault is dear; a huge page
// is one fault where small pages are 512. Call it on the main thread, before the first large
// allocation; later calls do nothing. Best effort: where a step cannot be done the heap works as
// before.
void SystemTuneHeap(size_t reserveBytes);

// The size of a huge page where the system offers them (2 MB on x86-64).
constexpr size_t SystemHugePageBytes = size_t(2) << 20;

// A fresh mapping of `bytes` bytes of memory of its own, zeroed; null when it cannot be had.
// Freed with SystemUnmapMemory(memory, bytes).
void* SystemMapMemory(size_t bytes);
// A fresh zeroed mapping of whole huge pages at a huge-page boundary, at least *bytes long, asked
// to be backed by huge pages (a hint: where the system gives none the pages stay small). *bytes
// grows to its length. Null when it cannot be had. Freed with SystemUnmapMemory(memory, *bytes).
void* SystemMapHugePages(size_t* bytes);
// Gives a mapping from the two above back to the system.
void SystemUnmapMemory(void* memory, size_t bytes);
