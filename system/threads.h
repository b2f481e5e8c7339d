// System layer: scheduling of this process's own threads.
#pragma once

// Gives the calling thread the lowest scheduling priority, below the other threads of this
// process. For work that can wait (decoding ahead on a worker) while another thread carries the
// path everyone waits for. Best effort: where it cannot be done the thread keeps its priority.
void SystemLowerThreadPriority();

// Lets the calling thread run only on a core that would otherwise be idle (SCHED_IDLE), or at the
// lowest priority where that cannot be had. For a consumer that can let its queue fill up: when
// the producer has to wait for room, this thread gets the cores. Best effort, as above.
void SystemIdleThreadPriority();

// A handle on one thread's CPU time that any thread of the process can read.
struct SystemThreadClock {
    long long handle;
    bool known;
};
// The calling thread's clock; known is false where the system cannot give one.
SystemThreadClock SystemCurrentThreadClock();
// The CPU time the clock's thread has used, in seconds; 0 when unknown or the thread has ended.
double SystemThreadCpuSeconds(SystemThreadClock clock);
