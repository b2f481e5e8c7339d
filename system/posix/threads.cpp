// Thread priorities and CPU clocks on Linux.
#include "system/threads.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

void SystemLowerThreadPriority() {
    // On Linux the nice value belongs to each thread: PRIO_PROCESS with a thread id changes only
    // that thread. Raising one's own nice value needs no privilege.
    const id_t thread = static_cast<id_t>(syscall(SYS_gettid));
    setpriority(PRIO_PROCESS, thread, 19);
}

void SystemIdleThreadPriority() {
    // sched_setscheduler with 0 acts on the calling thread only; going to SCHED_IDLE needs no
    // privilege.
    struct sched_param parameters = {};
    if (sched_setscheduler(0, SCHED_IDLE, &parameters) != 0) SystemLowerThreadPriority();
}

SystemThreadClock SystemCurrentThreadClock() {
    clockid_t clock = 0;
    if (pthread_getcpuclockid(pthread_self(), &clock) != 0) return {0, false};
    return {static_cast<long long>(clock), true};
}

double SystemThreadCpuSeconds(SystemThreadClock clock) {
    timespec used = {};
    if (!clock.known || clock_gettime(static_cast<clockid_t>(clock.handle), &used) != 0) return 0;
    return static_cast<double>(used.tv_sec) + used.tv_nsec * 1e-9;
}
