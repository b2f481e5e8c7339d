// System layer: how many processors this process may run on.
#pragma once

// The processors this process is allowed to run on (its affinity, as taskset or a batch system's
// cgroup sets it), at least 1.
int SystemUsableCores();
