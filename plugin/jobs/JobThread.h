#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

// A named worker that runs one job body. Besides the framework's exit request, the job can be
// cancelled through an atomic flag, which any thread (the audio thread included) may raise
// without locking or waiting; the body polls shouldStop at its checkpoints.
class JobThread final : public juce::Thread
{
public:
    using Body = std::function<void (JobThread&)>;

    JobThread (const juce::String& name, Body body);
    ~JobThread() override;

    bool shouldStop() const noexcept { return threadShouldExit() || cancelled.load(); }
    void cancel() noexcept { cancelled.store (true); }

    // Raises the cancel flag and the exit request, then waits up to the limit for the body to
    // return. Message thread or another worker; never the audio thread.
    bool stop (int timeoutMs);

private:
    void run() override;

    Body body;
    std::atomic<bool> cancelled { false };
};
