#include "plugin/jobs/JobThread.h"

JobThread::JobThread (const juce::String& name, Body b) : juce::Thread (name), body (std::move (b))
{
}

JobThread::~JobThread()
{
    // A body still running reads members of this object: wait for it, however long.
    cancel();
    signalThreadShouldExit();
    waitForThreadToExit (-1);
}

bool JobThread::stop (int timeoutMs)
{
    // Waits instead of the framework's stop, which kills a thread that overruns its limit.
    cancel();
    signalThreadShouldExit();
    return waitForThreadToExit (timeoutMs);
}

void JobThread::run()
{
    if (body != nullptr)
        body (*this);
}
