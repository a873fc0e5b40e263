#pragma once

#include "plugin/jobs/stems/StemWorkerFactory.h"

#include <juce_core/juce_core.h>

// "Stem Reorient Thread": turns one stem source of a track whose direction changed around, so
// the track can play it again. Posts nothing once asked to stop.
class StemReorientThread final : public juce::Thread
{
public:
    using Result = StemReorientResult;

    StemReorientThread (const juce::String& name, juce::AudioBuffer<float> audio, int track, int slot,
                        std::uint64_t generation, StemReorientCompletion onComplete);
    ~StemReorientThread() override;

    void run() override;

private:
    juce::AudioBuffer<float> audio;
    int track;
    int slot;
    std::uint64_t generation;
    StemReorientCompletion onComplete;
};
