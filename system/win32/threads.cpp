// Thread priorities and CPU clocks on Windows.
#include "system/threads.h"

#include <windows.h>

void SystemLowerThreadPriority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST); }

void SystemIdleThreadPriority() {
    if (!SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE)) SystemLowerThreadPriority();
}

// The handle is the thread's id: the thread is opened when its time is read, so nothing is held.
SystemThreadClock SystemCurrentThreadClock() { return {static_cast<long long>(GetCurrentThreadId()), true}; }

double SystemThreadCpuSeconds(SystemThreadClock clock) {
    if (!clock.known) return 0;
    const HANDLE thread =
        OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(clock.handle));
    if (!thread) return 0;
    FILETIME created, exited, kernel, user;
    double seconds = 0;
    DWORD code = 0;
    if (GetExitCodeThread(thread, &code) && code == STILL_ACTIVE &&
        GetThreadTimes(thread, &created, &exited, &kernel, &user)) {
        const auto ticks = [](const FILETIME& t) {
            return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                                       t.dwLowDateTime);
        };
        seconds = (ticks(kernel) + ticks(user)) * 1e-7;  // 100 ns units
    }
    CloseHandle(thread);
    return seconds;
}
