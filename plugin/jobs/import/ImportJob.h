#pragma once

#include "plugin/core/WaveformPeak.h"
#include "plugin/jobs/JobThread.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class BackgroundJobs;

// One file into one track: decoded, brought to the engine's rate and oriented on the "Studio
// Importing Thread", installed between two blocks, then the model follows on the message
// thread. Requests wait in order while any import, resample or reverse runs.
class ImportJob
{
public:
    static constexpr int maxWaiting = 32;
    static constexpr int stopLimitMs = 5000;

    struct Request
    {
        juce::String path;
        int track = 0;
        bool keepTrackState = false;
    };

    struct Result
    {
        juce::String path;
        bool ok = false;
        juce::String error;
        double sampleRate = 0.0;
        int bitsPerSample = 0;
        bool usedHd = false;
        std::vector<WaveformPeak> peaks;
    };

    explicit ImportJob (BackgroundJobs& jobs);
    ~ImportJob();

    // Any thread: the request reaches the audio thread through the task ring. False when the
    // ring was full and nothing was queued.
    bool queueHandleFileDialogImport (const juce::String& path, int track, bool keepTrackState);

    // Audio thread.
    void handleFileDialogImport (Request&& request) noexcept;
    void cancelImport() noexcept;
    bool startNextWaiting() noexcept;
    bool hasWaiting() const noexcept { return numWaiting > 0; }
    bool isBusy() const noexcept { return running; }
    int getTrackInProgress() const noexcept { return running ? trackInProgress : -1; }

    // Message thread.
    void stopImportingThread();
    bool isWorkerAlive() const;

    // Audio thread, from the completion task.
    void handleImportingThreadComplete (std::uint32_t generation, Result&& result) noexcept;

    // Message thread: the model takes the imported file (its path, name and fresh chops, or the
    // orientation of the chops it kept).
    void applyImportToModel (const juce::String& path, int track, bool keepTrackState);

    // The name a track takes from a file: its file name without the last extension.
    static juce::String displayNameFor (const juce::String& path);

private:
    void launch (std::uint32_t generation, const juce::String& path, int track, double targetRate, bool fast, bool reverse);
    void finishWithFailure (juce::String&& path, juce::String&& error) noexcept;
    void clearRunningFlags() noexcept;
    bool push (Request&& request) noexcept;

    BackgroundJobs& jobs;

    // Audio thread only.
    std::array<Request, maxWaiting> waiting;
    int firstWaiting = 0;
    int numWaiting = 0;
    // Also read by the message thread's busy checks.
    std::atomic<bool> running { false };
    int trackInProgress = -1;
    bool keepsTrackState = false;
    double targetRateInProgress = 0.0;
    bool reverseInProgress = false;
    bool fastInProgress = false;

    // Advanced by every start and cancel; a launch, worker or result of another value is stale.
    std::atomic<std::uint32_t> generation { 0 };

    // Message thread only.
    std::unique_ptr<JobThread> importingThread;
    // The file of the import last launched, for handing back a cancelled capture take.
    juce::String launchedPath;
};
