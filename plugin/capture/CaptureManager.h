#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

class RuntimeStatus;
class CaptureMonitor;

// Writer of capture takes. The processor installs its three callbacks after construction.
class CaptureManager
{
public:
    CaptureManager (RuntimeStatus& status, CaptureMonitor& monitor);
    ~CaptureManager();

    std::function<juce::File()> recordingsFolder;
    std::function<void (const juce::File& take)> onTakeFinished;
    std::function<void()> onStateChanged;

    // 0 no take running, 1 or 2 a take runs.
    int getState() const noexcept { return takeState.load(); }
    bool isRingMapped() const noexcept { return ringMapped.load(); }

    std::atomic<bool> stopRequested { false };
    std::atomic<bool> deferredRelease { false };

    void unmapRing();

    // Stops any take and clears the capture flags of the status. Safe to call twice.
    void shutdown();

private:
    RuntimeStatus& status;
    CaptureMonitor& monitor;
    std::atomic<int> takeState { 0 };
    std::atomic<bool> ringMapped { false };

    JUCE_DECLARE_NON_COPYABLE (CaptureManager)
};
