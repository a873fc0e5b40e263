/*
 * Queues jobs under a mutex and runs them one by one: add() pushes and wakes the thread, run()
 * pops and executes.
 */
#include "plugin/ui/screen/waveform/SerialJobThread.h"

SerialJobThread::SerialJobThread (const juce::String& name) : juce::Thread (name) {}

SerialJobThread::~SerialJobThread()
{
    {
        const std::lock_guard lock (mutex);
        jobs.clear();
    }
    // The thread has to end here, while the mutex and queue that run() uses still exist.
    signalThreadShouldExit();
    notify();
    stopThread (10000);
}

void SerialJobThread::add (std::function<void()> job)
{
    {
        const std::lock_guard lock (mutex);
        jobs.push_back (std::move (job));
    }
    if (! isThreadRunning())
        startThread();
    notify();
}

void SerialJobThread::run()
{
    while (! threadShouldExit())
    {
        std::function<void()> job;
        {
            // The lock covers only the pop, so a job may itself call add().
            const std::lock_guard lock (mutex);
            if (! jobs.empty())
            {
                job = std::move (jobs.front());
                jobs.pop_front();
            }
        }
        if (job != nullptr)
            job();
        else
            wait (-1); // a notify between the look and the wait is kept by the event
    }
}
