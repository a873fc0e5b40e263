#pragma once

#include "plugin/jobs/stems/StemCacheWriteQueue.h"
#include "plugin/jobs/stems/StemChopAnalysisQueue.h"
#include "plugin/jobs/stems/StemSourceSlots.h"
#include "plugin/jobs/stems/StemTrackResult.h"
#include "plugin/jobs/stems/StemWorkerFactory.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <memory>

class RealtimeManager;

// Takes a track from needing stems to playing them: one separation or cache load at a time for
// the whole instance (the other tracks wait, one entry each), the stems installed into the
// track's sources between two blocks, the cache written and the stems analysed into chops, and
// every block the track's stem mode followed, building the combination it asks for.
//
// The audio thread owns the request queue and the in-flight markers and never allocates, locks
// or waits for them; workers and their callables are made on the message thread.
class StemJobs
{
public:
    static constexpr int numTracks = 9;
    static constexpr int stopLimitMs = 10000;

    explicit StemJobs (RealtimeManager& engine);
    ~StemJobs();

    StemJobs (const StemJobs&) = delete;
    StemJobs& operator= (const StemJobs&) = delete;

    // Message thread, before any stem job.
    void setWorkerFactory (std::shared_ptr<StemWorkerFactory> factory);
    // Message thread, first in the engine's destruction: stops every stem worker.
    void shutdown();

    StemSourceSlots& slots() noexcept { return sourceSlots; }
    StemCacheWriteQueue& cacheWrites() noexcept { return cacheWriteQueue; }
    StemChopAnalysisQueue& chopAnalysis() noexcept { return chopAnalysisQueue; }

    // Any thread: one task each. The interface's request lifts a cancel of the track; its cancel
    // holds until the interface asks again, so no deferred or automatic request undoes it.
    [[nodiscard]] bool requestStemSeparationFromUi (int track);
    [[nodiscard]] bool requestStemSeparationCancelFromUi (int track);

    // Audio thread.
    void queueStartStemSeparation (int track) noexcept;
    void cancelStemSeparation (int track) noexcept;
    void installStemSeparationResult (StemTrackResult& result) noexcept;
    void launchNextPendingStemSeparation() noexcept;
    // Requests that the track's stem mode asks for, unless the user cancelled the track.
    void maybeRequestStemSeparation (int track) noexcept;
    void startDeferredStemSeparations() noexcept;
    // Once per block: follows every track's stem mode and the active-track switch.
    void pollStemModes() noexcept;

    // Message thread.
    struct Launch
    {
        int track = 0;
        std::uint64_t stemGeneration = 0;
        StemTarget target;
        float sourceSampleRate = 0.0f;
    };
    void launchStemSeparationJob (const Launch& launch);
    void handleStemSeparationComplete (std::shared_ptr<StemTrackResult> result);
    void clearTrackStemCache (int track);
    void buildStemCombinationFromResult (StemTrackResult& result);

    struct ComboBuildRequest
    {
        int track = 0;
        int mode = 0;
        std::uint64_t stemGeneration = 0;
        std::int32_t playbackRevision = 0;
        std::uint64_t stemRevision = 0;
        bool reversed = false;
        int numSamples = 0;
        int numChannels = 0;
        double sampleRate = 0.0;
        std::array<std::int8_t, 4> stemRole {};        // vocals, drums, other, bass: 0 out, 1 slot, 2 playing
        std::array<bool, 4> stemNeedsReverse {};
    };
    struct ComboBuildResult
    {
        bool ok = false;
        ComboBuildRequest request;
        juce::AudioBuffer<float> combination;
    };
    void runStemComboBuildOnMessageThread (const ComboBuildRequest& request);

    // A source held in the other direction than the track plays is turned around on a worker
    // before the track switches to it.
    void launchStemReorient (int track, int slot, std::uint64_t stemGeneration);
    void handleStemReorientComplete (std::shared_ptr<StemReorientResult> result);
    void installStemReorientResult (StemReorientResult& result) noexcept;
    void installStemComboBuildResult (ComboBuildResult& result) noexcept;

    // For the interface and tests.
    int getCurrentStemSeparationTrack() const noexcept { return currentTrack.load(); }
    bool isTrackCancelled (int track) const noexcept;
    // Whether the stem cache holds the stems the track has now, so they may leave memory.
    bool isCachedOnDisk (int track) const noexcept;
    // Message thread: the cache now holds the track's stems of that generation.
    void stemsCached (int track, std::uint64_t generation);
    // Message thread: the track's stems play but could not be kept in the cache, so a reopened
    // session separates it again. Said once in the jobs' failures and kept, with the track's
    // count in the runtime status grown, until the track has other stems.
    void stemsNotCached (int track, const juce::String& reason);
    // Message thread: that text for the track, or empty.
    const juce::String& getStemsNotCached (int track) const;
    bool isIdle() const noexcept;
    bool isReorienting() const noexcept { return reorientTrack.load() != -1; }

private:
    struct PendingRequest
    {
        int track = 0;
        std::uint64_t stemGeneration = 0;
    };

    void maybeStartStemComboBuild (int track, int mode) noexcept;
    void maybeStartStemReorient (int track, int slot) noexcept;
    void followActiveTrackSwitch() noexcept;
    void followNewTrackAudio() noexcept;
    // Message thread: a cache made from other audio than the track's is forgotten.
    void checkCacheAgainstAudio (int track, std::int64_t numSamples, double sampleRate, bool freshImport);
    bool isTrackBusy (int track) const noexcept;
    void removePending (int track, bool onlyCurrentGeneration) noexcept;
    void setState (int track, std::int32_t state, int progress) noexcept;
    void postProgress (int track, int percent);
    StemTrackCompletion makeCompletion();

    RealtimeManager& engine;
    StemSourceSlots sourceSlots;
    StemCacheWriteQueue cacheWriteQueue;
    StemChopAnalysisQueue chopAnalysisQueue;
    std::shared_ptr<StemWorkerFactory> workers;

    // Audio thread.
    std::atomic<int> currentTrack { -1 };
    std::array<PendingRequest, numTracks> pending {};
    std::atomic<int> numPending { 0 };
    std::array<bool, numTracks> retryPending {};
    std::array<std::atomic<bool>, numTracks> cancelled {};
    std::atomic<int> comboBuildTrack { -1 };
    std::array<std::atomic<std::uint64_t>, numTracks> cachedGeneration {};
    // Message thread.
    std::array<juce::String, numTracks> notCached;
    std::atomic<int> reorientTrack { -1 };
    int reorientSlot = -1;
    int reorientComboMode = -1;
    int lastActiveTrack = -1;
    std::array<std::int32_t, numTracks> seenAudioGeneration {};
    std::int32_t seenFreshImports = 0;

    // Message thread.
    std::unique_ptr<juce::Thread> separationThread;
    std::unique_ptr<juce::Thread> cacheLoadThread;
    std::unique_ptr<juce::Thread> reorientThread;
};
