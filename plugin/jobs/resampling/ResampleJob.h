#pragma once

#include "plugin/jobs/JobThread.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class BackgroundJobs;

// Brings a track's audio to the engine's rate after the host changed it, on the "Resample
// Manager Thread", from the audio as imported, with the converter the track was imported with.
// Tracks wait in order, each at most once.
class ResampleJob
{
public:
    static constexpr int stopLimitMs = 5000;

    explicit ResampleJob (BackgroundJobs& jobs);
    ~ResampleJob();

    // Audio thread. True when started or waiting; false when the track or the engine has no rate.
    bool handleResample (int track) noexcept;
    bool startNextWaiting() noexcept;
    bool isBusy() const noexcept { return trackInProgress != -1; }
    bool hasWaiting() const noexcept { return numWaiting > 0; }
    void handleResampleThreadComplete (std::uint32_t generation, int track, bool success, bool failureReported = false) noexcept;
    void cleanup() noexcept;

    // Message thread.
    bool isWorkerAlive() const { return resampleThread != nullptr && resampleThread->isThreadRunning(); }
    void stopResampleThread();

private:
    bool start (int track) noexcept;
    bool isWaiting (int track) const noexcept;
    void launch (std::uint32_t generation, int track, double sourceRate, double targetRate, bool reverse, bool hd);
    void setRunningFlags (bool running) noexcept;

    BackgroundJobs& jobs;

    // Audio thread only.
    // Written on the audio thread, read by the message thread's busy checks.
    std::atomic<int> trackInProgress { -1 };
    float targetRate = 0.0f;
    bool reverseInProgress = false;
    std::array<int, 9> waiting {};
    int numWaiting = 0;

    std::atomic<std::uint32_t> generation { 0 };

    // Message thread only.
    std::unique_ptr<JobThread> resampleThread;
};
