// Threads in a browser without shared memory (the web build has no -pthread): a thread runs to its
// end inside the call that starts it, so that the show's workers (the pictures, the track and the
// models decoded ahead) do their work in order on the one thread there is, and a join finds them
// done. The workers never wait for the thread that started them, which makes this safe. Stands in
// for the C library's pthread_create and pthread_join, which refuse every thread in such a build.
#include "system/threads.h"

#include <pthread.h>

#include <cstdint>

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t*, void* (*start)(void*),
                              void* argument) {
    static uintptr_t started = 0;
    *thread = (pthread_t)(++started);  // never 0: a joinable thread has an id
    start(argument);
    return 0;
}

extern "C" int pthread_join(pthread_t, void** result) {
    if (result != nullptr) *result = nullptr;
    return 0;
}

extern "C" int pthread_detach(pthread_t) { return 0; }

// One thread: there is nothing to give way to.
void SystemLowerThreadPriority() {}
void SystemIdleThreadPriority() {}

SystemThreadClock SystemCurrentThreadClock() { return {0, false}; }
double SystemThreadCpuSeconds(SystemThreadClock) { return 0; }
