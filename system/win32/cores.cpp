// Processors this process may run on, from its affinity mask.
#include "system/cores.h"

#include <windows.h>

int SystemUsableCores() {
    DWORD_PTR mine = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &mine, &system) && mine != 0) {
        int count = 0;
        for (; mine != 0; mine &= mine - 1) ++count;
        return count;
    }
    return 1;
}
