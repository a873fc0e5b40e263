#pragma once

#include "plugin/jobs/stems/StemWorkerFactory.h"

#include <juce_core/juce_core.h>

#include <array>

// "Stem Cache Write Thread": writes a track's freshly separated stems (forward order) into its
// folder of the session's stem cache as FLAC files and posts the entry that records them. A
// failure removes the partial folder and posts why; a stop request posts nothing.
class StemCacheWriteThread final : public juce::Thread
{
public:
    using Result = StemCacheWriteResult;

    StemCacheWriteThread (const juce::String& name, std::int64_t sourceNumSamples, double sourceSampleRate,
                          std::array<juce::AudioBuffer<float>, 4> stems, double stemSampleRate,
                          const juce::File& stemsFolder, const juce::String& trackFolder,
                          const juce::String& identityKey, int track, std::uint64_t generation,
                          StemWriteCompletion onComplete);
    ~StemCacheWriteThread() override;

    void run() override;

private:
    std::int64_t sourceNumSamples;
    double sourceSampleRate;
    std::array<juce::AudioBuffer<float>, 4> stems;
    double stemSampleRate;
    juce::File stemsFolder;
    juce::String trackFolder;
    juce::String identityKey;
    int track;
    std::uint64_t generation;
    StemWriteCompletion onComplete;
};
