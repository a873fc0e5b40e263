/*
 * Holds the steps a stem worker needs around its main work: a stem is resampled to its track's
 * shape, mixed to mono and handed to the message thread, while a guard turns an exception in the
 * work into an error result.
 */
#include "plugin/files/stems/StemFitting.h"

#include "plugin/core/WorkerBoundary.h"

#include "plugin/files/ChannelResampling.h"
#include "plugin/jobs/stems/StemMonoMix.h"

#include <juce_events/juce_events.h>

#include <algorithm>

void fitStemToTrack (const juce::AudioBuffer<float>& stem, double stemRate, const StemTarget& target,
                     juce::AudioBuffer<float>& destination)
{
    const auto channels = std::max (1, target.numChannels);
    destination.setSize (channels, std::max (0, target.numSamples));
    // Silence comes first, so that an empty stem still leaves a buffer of the track's size.
    destination.clear();
    if (stem.getNumChannels() < 1 || stem.getNumSamples() < 1 || target.numSamples < 1)
        return;
    for (int c = 0; c < channels; ++c)
    {
        // With a mono stem on a stereo track, the second channel gets min (1, 0) = 0, so both
        // sides play channel 0.
        const auto from = std::min (c, stem.getNumChannels() - 1);
        resampleChannelLagrange (stem.getReadPointer (from), stem.getNumSamples(), stemRate,
                                 destination.getWritePointer (c), target.numSamples, target.sampleRate);
    }
    if (target.reversed)
        destination.reverse (0, destination.getNumSamples());
}

void makeStemMonoMixes (StemTrackResult& result)
{
    result.vocalsMono = makeMonoMix (result.vocals);
    result.drumsMono = makeMonoMix (result.drums);
    result.bassMono = makeMonoMix (result.bass);
    result.otherMono = makeMonoMix (result.other);
}

void postStemTrackResult (const StemTrackCompletion& onComplete, StemTrackResult&& result)
{
    if (! onComplete)
        return;
    // The queued message outlives this call, so it shares ownership of the result.
    auto shared = std::make_shared<StemTrackResult> (std::move (result));
    juce::MessageManager::callAsync ([onComplete, shared] { onComplete (shared); });
}

void fillStemTrackResult (StemTrackResult& result, const std::function<void()>& body)
{
    juce::String failure;
    if (WorkerBoundary::run ("the audio", failure, [&body] {
            body();
            return true;
        }))
        return;

    // Starting from a fresh result drops any audio the body had filled in before it threw.
    StemTrackResult failed;
    failed.trackIndex = result.trackIndex;
    failed.generation = result.generation;
    failed.fromCache = result.fromCache;
    failed.error = failure;
    result = std::move (failed);
}
