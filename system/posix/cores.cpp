// Processors this process may run on: its affinity mask where the system has one.
#include "system/cores.h"

#if defined(__linux__)
#include <sched.h>
#endif

#include <thread>

int SystemUsableCores() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
#endif
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? static_cast<int>(count) : 1;
}
