#include "platform/threads.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

void PlatformLowerThreadPriority() {
    // On Linux the nice value belongs to each thread: PRIO_PROCESS with a thread id changes only
    // that thread. Raising one's own nice value needs no privilege.
    const id_t thread = static_cast<id_t>(syscall(SYS_gettid));
    setpriority(PRIO_PROCESS, thread, 19);
}
