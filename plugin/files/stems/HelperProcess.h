#pragma once

#include "shared/platform/PipedChildProcess.h"

#include <juce_core/juce_core.h>

// The stem program as a child of the host: its input and output on pipes, its error output on
// the null device, nothing else inherited, below normal priority, and tied to the host's life.
// One record starts at most one child. Used by one thread at a time.
class HelperProcess
{
public:
    HelperProcess() = default;
    ~HelperProcess();

    HelperProcess (const HelperProcess&) = delete;
    HelperProcess& operator= (const HelperProcess&) = delete;

    // Refuses a program that is missing, a folder, or that another user could have changed.
    bool start (const juce::File& exe, const juce::StringArray& arguments, juce::String& error);

    // The text as UTF-8 on the child's input; false when there is no input or a write fails.
    bool writeLine (const juce::String& text);

    // Reads what the child wrote: the byte count, 0 at its end, -1 when nothing came in time.
    int read (void* buffer, size_t maxBytes, int timeoutMs);

    bool waitForExit (int timeoutMs);

    // Closes the child's input; a child still running is ended; every handle is closed.
    void close();

    bool wasTerminated() const noexcept { return terminated; }

    // The child is stopped (by a stop signal or a debugger) rather than running or sleeping.
    bool isStopped() const;

    // The child's exit code in decimal, or "-1" when it still runs, was ended by us or by a signal.
    juce::String exitCodeText();

private:
    PipedChildProcess process;
    bool started = false;
    bool terminated = false;
};
