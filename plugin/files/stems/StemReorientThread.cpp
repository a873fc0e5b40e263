/*
 * Reverses one stem buffer in place on a background thread and hands it back on the message
 * thread, with the track, slot and generation it was given.
 */
#include "plugin/files/stems/StemReorientThread.h"

#include <juce_events/juce_events.h>

StemReorientThread::StemReorientThread (const juce::String& name, juce::AudioBuffer<float> buffer, int trackIndex,
                                        int slotIndex, std::uint64_t jobGeneration, StemReorientCompletion completion)
    : juce::Thread (name), audio (std::move (buffer)), track (trackIndex), slot (slotIndex), generation (jobGeneration),
      onComplete (std::move (completion))
{
}

StemReorientThread::~StemReorientThread()
{
    // run uses the members, so it gets up to five seconds to end before they go.
    stopThread (5000);
}

void StemReorientThread::run()
{
    // A buffer marked as cleared is silence, which is the same in both directions.
    if (! audio.hasBeenCleared())
        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            if (threadShouldExit())
                return;
            auto* samples = audio.getWritePointer (c);
            std::reverse (samples, samples + audio.getNumSamples());
        }
    if (threadShouldExit() || ! onComplete)
        return;

    auto result = std::make_shared<Result>();
    result->ok = true;
    result->trackIndex = track;
    result->slot = slot;
    result->generation = generation;
    // Moved, not copied, so run can deliver the audio only once.
    result->audio = std::move (audio);
    juce::MessageManager::callAsync ([callback = onComplete, result] { callback (result); });
}
