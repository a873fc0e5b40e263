#pragma once

#include "plugin/jobs/stems/StemWorkerFactory.h"

#include <juce_core/juce_core.h>

// "Stem Cache Load Thread": loads a track's stems from the session's stem cache, each checked
// against its recorded length and digest, when the cache was made by the current model. Always
// posts one result; a cache that cannot serve asks for it to be cleared and for a separation.
class StemCacheLoadThread final : public juce::Thread
{
public:
    using Result = StemTrackResult;

    StemCacheLoadThread (const juce::String& name, const StemCacheTrack& entry, const juce::File& stemsFolder,
                         const StemTarget& target, const StemJobTicket& ticket, StemTrackCompletion onComplete,
                         StemProgress onProgress);
    ~StemCacheLoadThread() override;

    void run() override;

private:
    bool isStale() const;
    bool loadStem (const juce::File& folder, const juce::String& name, const StemFileInfo& info,
                   juce::AudioBuffer<float>& destination) const;

    StemCacheTrack entry;
    juce::File stemsFolder;
    StemTarget target;
    StemJobTicket ticket;
    StemTrackCompletion onComplete;
    StemProgress onProgress;
};
