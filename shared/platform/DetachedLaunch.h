#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

// Starts a program with no arguments in a session of its own, its standard streams on the null
// device, without a shell: the way the plug-in starts a companion program that outlives it. A
// started process is reaped as soon as it ends, whether or not anyone asks about it, so none is
// left behind as a defunct child of the host.
class DetachedLaunch
{
public:
    // The started process, or -1 when the system refused.
    static pid_t start (const juce::File& program);

    // Without waiting: true once the process has ended, with its exit code (-1 for a signal).
    static bool hasEnded (pid_t pid, int& exitCode);

    // Nobody asks about the process any more; it is still reaped when it ends.
    static void forget (pid_t pid);

    // Ends at once the whole process group of a process started here that has not ended (it leads
    // a session, and so a group, of its own): true when it was ended. Any other process, one that
    // has ended and been reaped or one started elsewhere, is left alone.
    static bool endGroup (pid_t pid);
};
