#pragma once

#include "plugin/jobs/stems/StemCacheWriteResult.h"
#include "plugin/jobs/stems/StemTrackResult.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>

class RealtimeManager;
class StemWorkerFactory;

// Fresh stems go into the session's stem cache one track at a time on the "Stem Cache Write
// Thread"; a finished write is recorded in the processor's cache table only while the track still
// holds the stems it was made from, and a stale one has its files deleted. Message thread only.
class StemCacheWriteQueue
{
public:
    static constexpr int stopLimitMs = 10000;

    explicit StemCacheWriteQueue (RealtimeManager& engine);
    ~StemCacheWriteQueue();

    void setWorkerFactory (std::shared_ptr<StemWorkerFactory> factory) { workers = std::move (factory); }

    void queueStemCacheWrite (const StemTrackResult& result);
    void launchNextStemCacheWriteIfIdle();
    void handleStemCacheWriteComplete (std::shared_ptr<StemCacheWriteResult> result);
    void applyStemCacheWriteResult (const StemCacheWriteResult& result, bool stillValid);
    void forgetRunningFolder();
    void shutdown();

    bool isRunning() const noexcept { return running; }
    bool isIdle() const noexcept { return ! running && pending.empty(); }
    int getRunningTrack() const noexcept { return runningTrack; }
    const juce::String& getRunningFolder() const noexcept { return runningFolder; }

    // The name of the track's cache folder from its display name, else its last imported file.
    juce::String trackFolderNameFor (int track) const;

private:
    struct PendingWrite
    {
        int track = 0;
        std::uint64_t generation = 0;
        juce::String identityKey;
        std::int64_t sourceNumSamples = 0;
        double sourceSampleRate = 0.0;
        std::array<juce::AudioBuffer<float>, 4> stems;
        double stemSampleRate = 0.0;
    };

    void finish();

    RealtimeManager& engine;
    std::shared_ptr<StemWorkerFactory> workers;
    std::deque<PendingWrite> pending;
    std::unique_ptr<juce::Thread> thread;
    bool running = false;
    juce::String runningFolder;
    int runningTrack = -1;
};
