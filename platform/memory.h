// Platform layer: how this process's heap takes memory from the system.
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
void PlatformTuneHeap(size_t reserveBytes);
