#pragma once

#include "plugin/jobs/stems/StemCacheWriteResult.h"
#include "plugin/jobs/stems/StemTrackResult.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

// The fitting of stems to a track: its rate, length, channel count and direction.
struct StemTarget
{
    double sampleRate = 0.0;
    int numSamples = 0;
    int numChannels = 1;
    bool reversed = false;
};

// Who a separation or cache load is for, and the live counter that makes it stale.
struct StemJobTicket
{
    int track = 0;
    std::uint64_t generation = 0;
    const std::atomic<std::uint64_t>* currentGeneration = nullptr;
};

// One stem source of a track in the opposite sample order.
struct StemReorientResult
{
    bool ok = false;
    int trackIndex = -1;
    int slot = 0;
    std::uint64_t generation = 0;
    juce::AudioBuffer<float> audio;
};

using StemReorientCompletion = std::function<void (std::shared_ptr<StemReorientResult>)>;
using StemTrackCompletion = std::function<void (std::shared_ptr<StemTrackResult>)>;
using StemWriteCompletion = std::function<void (std::shared_ptr<StemCacheWriteResult>)>;
using StemProgress = std::function<void (int)>;

// Builds the worker threads of the stem jobs. The jobs hold it as an interface so that they stay
// clear of the file layer and the stem program, which provide the real one. Each thread posts its
// one result to the message thread; the caller starts it.
class StemWorkerFactory
{
public:
    virtual ~StemWorkerFactory() = default;

    virtual std::unique_ptr<juce::Thread> makeSeparationThread (juce::AudioBuffer<float> source, double sourceRate,
                                                                const StemTarget& target, const StemJobTicket& ticket,
                                                                StemTrackCompletion onComplete, StemProgress onProgress) = 0;

    // stemsFolder: the session's "Stems" folder; the entry's folder is read only inside it.
    virtual std::unique_ptr<juce::Thread> makeCacheLoadThread (const StemCacheTrack& entry, const juce::File& stemsFolder,
                                                               const StemTarget& target, const StemJobTicket& ticket,
                                                               StemTrackCompletion onComplete, StemProgress onProgress) = 0;

    // The stems in forward order, in the order vocals, drums, bass, other.
    virtual std::unique_ptr<juce::Thread> makeCacheWriteThread (std::int64_t sourceNumSamples, double sourceSampleRate,
                                                                std::array<juce::AudioBuffer<float>, 4> stems,
                                                                double stemSampleRate, const juce::File& stemsFolder,
                                                                const juce::String& trackFolder, const juce::String& identityKey,
                                                                int track, std::uint64_t generation,
                                                                StemWriteCompletion onComplete) = 0;

    // Reverses one stem source of a track; posts nothing once asked to stop.
    virtual std::unique_ptr<juce::Thread> makeReorientThread (juce::AudioBuffer<float> audio, int track, int slot,
                                                              std::uint64_t generation, StemReorientCompletion onComplete) = 0;
};
