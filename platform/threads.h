// Platform layer: scheduling of this process's own threads.
#pragma once

// Gives the calling thread the lowest scheduling priority, below the other threads of this
// process. For work that can wait (decoding ahead on a worker) while another thread carries the
// path everyone waits for. Best effort: where it cannot be done the thread runs as before.
void PlatformLowerThreadPriority();
