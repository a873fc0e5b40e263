#pragma once

#include <pthread.h>
#include <sched.h>

namespace korvo::test
{
// While it lives, the calling thread runs as a host's audio thread does, at real-time priority,
// where the system allows it and more than one core is there (the engine's chain workers take the
// priority below it and need a core beside it). The thread's own scheduling comes back after.
class ScopedHostAudioThread
{
public:
    explicit ScopedHostAudioThread (int priority = 20) noexcept
    {
        cpu_set_t cores;
        if (sched_getaffinity (0, sizeof cores, &cores) != 0 || CPU_COUNT (&cores) < 2)
            return;
        if (pthread_getschedparam (pthread_self(), &policy, &previous) != 0)
            return;
        sched_param parameters {};
        parameters.sched_priority = priority;
        raised = pthread_setschedparam (pthread_self(), SCHED_FIFO, &parameters) == 0;
    }

    ~ScopedHostAudioThread()
    {
        if (raised)
            pthread_setschedparam (pthread_self(), policy, &previous);
    }

    ScopedHostAudioThread (const ScopedHostAudioThread&) = delete;
    ScopedHostAudioThread& operator= (const ScopedHostAudioThread&) = delete;

    // Whether the thread runs at real-time priority: the workers can then be counted on to take part.
    bool isRealtime() const noexcept { return raised; }

private:
    int policy = SCHED_OTHER;
    sched_param previous {};
    bool raised = false;
};
} // namespace korvo::test
