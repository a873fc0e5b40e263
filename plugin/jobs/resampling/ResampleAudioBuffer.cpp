/*
 * Converts and optionally reverses a buffer on the calling thread. resampleAudioBuffer takes the
 * channels one after another through ParallelResampler::resampleChannel, then calls
 * reverseChannelsInPlace on the destination, so the source is never altered.
 */
#include "plugin/jobs/resampling/ResampleAudioBuffer.h"

#include "plugin/core/ApproxEqual.h"

#include <algorithm>

bool resampleAudioBuffer (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination, double sourceRate,
                          double targetRate, bool reverse, ParallelResampler::Quality quality,
                          const std::function<bool()>& shouldStop)
{
    const auto stopped = [&shouldStop] { return shouldStop != nullptr && shouldStop(); };
    if (stopped())
        return false;

    // Nearly equal rates are copied sample for sample, without passing through a filter.
    if (approxEqual (sourceRate, targetRate))
    {
        destination.makeCopyOf (source);
    }
    else
    {
        const auto length = ParallelResampler::outputLength (source.getNumSamples(), sourceRate, targetRate);
        if (length < 0)
            return false;

        destination.setSize (source.getNumChannels(), length, false, false, false);
        for (int c = 0; c < source.getNumChannels(); ++c)
            if (! ParallelResampler::resampleChannel (source, destination.getWritePointer (c), c, sourceRate / targetRate, length,
                                                      ParallelResampler::chunkSize, quality, shouldStop, nullptr))
                return false;
    }

    if (reverse && ! reverseChannelsInPlace (destination, shouldStop))
        return false;
    // Asked once more because a stop may arrive after the last check inside the steps above.
    return ! stopped();
}

bool reverseChannelsInPlace (juce::AudioBuffer<float>& buffer, const std::function<bool()>& shouldStop)
{
    // Reversing silence changes nothing, and taking a write pointer would drop the buffer's clear
    // mark.
    if (buffer.hasBeenCleared())
        return true;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        // A stop between channels leaves earlier ones reversed and later ones forward, so the
        // buffer is unusable after false.
        if (shouldStop != nullptr && shouldStop())
            return false;
        auto* samples = buffer.getWritePointer (c);
        std::reverse (samples, samples + buffer.getNumSamples());
    }
    return true;
}
