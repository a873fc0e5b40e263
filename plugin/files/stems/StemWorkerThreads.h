/*
 * Declares a factory that adds no state of its own and whose callers deal only with
 * StemWorkerFactory and juce::Thread, so other workers can take the place of these without a
 * change to them.
 */
#pragma once

#include "plugin/jobs/stems/StemWorkerFactory.h"

// The real stem workers: separations through the stem program, and the stem cache on disk.
class StemWorkerThreads final : public StemWorkerFactory
{
public:
    // The source is taken by value: a caller that still needs its audio passes a copy, others move
    // it in.
    std::unique_ptr<juce::Thread> makeSeparationThread (juce::AudioBuffer<float> source, double sourceRate,
                                                        const StemTarget& target, const StemJobTicket& ticket,
                                                        StemTrackCompletion onComplete, StemProgress onProgress) override;
    std::unique_ptr<juce::Thread> makeCacheLoadThread (const StemCacheTrack& entry, const juce::File& stemsFolder,
                                                       const StemTarget& target, const StemJobTicket& ticket,
                                                       StemTrackCompletion onComplete, StemProgress onProgress) override;
    // Takes the bare track and generation instead of a ticket, and reports no progress.
    std::unique_ptr<juce::Thread> makeCacheWriteThread (std::int64_t sourceNumSamples, double sourceSampleRate,
                                                        std::array<juce::AudioBuffer<float>, 4> stems, double stemSampleRate,
                                                        const juce::File& stemsFolder, const juce::String& trackFolder,
                                                        const juce::String& identityKey, int track, std::uint64_t generation,
                                                        StemWriteCompletion onComplete) override;
    // Works on one buffer for one slot, where the cache writer takes all four stems together.
    std::unique_ptr<juce::Thread> makeReorientThread (juce::AudioBuffer<float> audio, int track, int slot,
                                                      std::uint64_t generation, StemReorientCompletion onComplete) override;
};
