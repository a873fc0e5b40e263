#pragma once

#include <sys/types.h>

// What the kernel shows of another process's scheduling.
class ProcessState
{
public:
    // The process is stopped (by a stop signal or a debugger) rather than running or sleeping; a
    // process that is gone is not.
    static bool isStopped (pid_t pid);
};
