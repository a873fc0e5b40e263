#pragma once

#include "plugin/jobs/stems/StemWorkerFactory.h"

#include <juce_core/juce_core.h>

// "Stem Separation Thread": separates a copy of a track's audio through the stem program and
// fits the four stems to the track. Always posts one result, not ok when the job went stale.
class StemSeparationThread final : public juce::Thread
{
public:
    using Result = StemTrackResult;

    StemSeparationThread (const juce::String& name, juce::AudioBuffer<float> source, double sourceRate,
                          const StemTarget& target, const StemJobTicket& ticket, StemTrackCompletion onComplete,
                          StemProgress onProgress);
    ~StemSeparationThread() override;

    void run() override;

private:
    bool isStale() const;

    juce::AudioBuffer<float> source;
    double sourceRate;
    StemTarget target;
    StemJobTicket ticket;
    StemTrackCompletion onComplete;
    StemProgress onProgress;
};
