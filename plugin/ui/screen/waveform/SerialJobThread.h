#pragma once

#include <juce_core/juce_core.h>

#include <deque>
#include <functional>
#include <mutex>

// One background thread that runs the jobs given to it in order. It starts with the first job and
// sleeps between jobs with no timeout, so while nothing is asked of it, it never wakes (the
// framework's thread pool looks for work twice a second). Ending it drops the jobs not started
// and waits for the running one.
class SerialJobThread final : private juce::Thread
{
public:
    explicit SerialJobThread (const juce::String& name);
    ~SerialJobThread() override;

    void add (std::function<void()> job);

private:
    void run() override;

    std::mutex mutex;
    std::deque<std::function<void()>> jobs;

    JUCE_DECLARE_NON_COPYABLE (SerialJobThread)
};
