#pragma once

#include "plugin/jobs/JobThread.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class BackgroundJobs;

// Turns a track's playing audio around on the "Reverse Manager Thread" when the track's reverse
// switch no longer matches the audio it holds; the chops follow on the message thread. The job
// keeps the track it was started for, whatever track is active when it lands. A request that
// arrives while another import, resample or reverse runs waits for it.
class ReverseJob
{
public:
    static constexpr int stopLimitMs = 5000;

    explicit ReverseJob (BackgroundJobs& jobs);
    ~ReverseJob();

    // Audio thread. False when the track holds no audio or a reverse already runs.
    bool handleReverse (int track) noexcept;
    bool startNextWaiting() noexcept;
    // After new audio landed: a switch that moved while it was made turns the audio once more.
    void followReverseSwitch (int track) noexcept;
    bool isBusy() const noexcept { return trackInProgress != -1; }
    int getTrackInProgress() const noexcept { return trackInProgress; }
    bool hasWaiting() const noexcept;
    void handleReverseThreadComplete (std::uint32_t generation, int track, bool success, bool failureReported = false) noexcept;

    // Message thread.
    bool isWorkerAlive() const { return reverseThread != nullptr && reverseThread->isThreadRunning(); }
    void stopReverseThread();

private:
    bool start (int track) noexcept;
    bool needsReverse (int track) const noexcept;
    void launch (std::uint32_t generation, int track);
    void clearRunning (int track) noexcept;

    BackgroundJobs& jobs;

    // Audio thread only.
    // Written on the audio thread, read by the message thread's busy checks.
    std::atomic<int> trackInProgress { -1 };
    std::array<bool, 9> wanted {};

    std::atomic<std::uint32_t> generation { 0 };

    // Message thread only.
    std::unique_ptr<JobThread> reverseThread;
};
