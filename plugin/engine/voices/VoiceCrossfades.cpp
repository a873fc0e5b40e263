/*
 * Works out where a looping voice wraps, blends the end of each pass into what leads into the
 * next, and shapes the fades at a region's two ends. A VoiceLoopRegion is made once per read and
 * handed to the forward or the reversed mixer, which differ only in how they turn a buffer index
 * into a crossfade step and a step into a source sample; mixIntoZone does the mixing for both. The
 * fades are separate and work from distances to the region's ends. Nothing here keeps state, so a
 * pass may be cut into pieces if each call passes its own source position.
 */
#include "plugin/engine/voices/VoiceCrossfades.h"

#include "plugin/engine/shaping/GainRamp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
    // Mixes the zone part of the buffer, where material (zoneIndex) gives the source sample that
    // blends in at crossfade step zoneIndex.
    template <typename ZoneIndex, typename Material>
    void mixIntoZone (juce::AudioBuffer<float>& buffer, int bufferOffset, int count, int crossfadeLength,
                      const juce::AudioBuffer<float>& source, ZoneIndex&& zoneIndex, Material&& material) noexcept
    {
        const auto sourceChannels = source.getNumChannels();
        const auto sourceLength = source.getNumSamples();
        // Leaves the buffer as it is, and keeps the divisor and the upper clamp bounds below from
        // being zero or negative.
        if (crossfadeLength <= 0 || sourceChannels <= 0 || sourceLength <= 0)
            return;

        const auto first = std::max (0, bufferOffset);
        const auto end = std::min (buffer.getNumSamples(), bufferOffset + std::max (0, count));
        const auto length = (float) crossfadeLength;
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            const auto* from = source.getReadPointer (std::min (channel, sourceChannels - 1));
            auto* samples = buffer.getWritePointer (channel);
            for (int i = first; i < end; ++i)
            {
                // The step counts from bufferOffset, not from first, so a negative offset still
                // meets the right material.
                const auto k = zoneIndex (i - bufferOffset);
                if (k < 0 || k >= crossfadeLength)
                    continue;
                // For a length of 4 the weights are 0.25, 0.5, 0.75 and 1: the zone's last sample
                // is pure material, and the next pass follows on from it without a jump.
                const auto w = (float) (k + 1) / length;
                const auto blended = from[std::clamp (material (k), 0, sourceLength - 1)];
                samples[i] = (1.0f - w) * samples[i] + w * blended;
            }
        }
    }
}

VoiceLoopRegion VoiceLoopRegion::make (int chopStart, int chopEnd, int trackLength, bool reversed,
                                       float crossfadeSeconds, float sampleRate) noexcept
{
    VoiceLoopRegion region;
    const auto length = std::max (0, trackLength);
    region.start = std::clamp (chopStart, 0, length);
    region.end = std::clamp (chopEnd, region.start, length);

    const auto span = region.end - region.start;
    const auto wanted = (double) crossfadeSeconds * (double) sampleRate;
    // Limiting to the span before rounding keeps the result within int.
    const auto rounded = wanted > 0.0 ? (int) std::llround (std::min (wanted, (double) span)) : 0;
    region.crossfadeLength = span > 2 ? std::min (span / 2, rounded) : 0;

    const auto x = region.crossfadeLength;
    // With start 100 and a crossfade of 30, forward material begins at 70 and exists; with start
    // 20 it would begin at -10 and does not.
    region.outsideMaterial = reversed ? region.end + x <= length : region.start - x >= 0;
    return region;
}

bool VoiceLoopRegion::zoneContains (int sample, bool reversed) const noexcept
{
    if (crossfadeLength <= 0)
        return false;
    return reversed ? sample >= start && sample < start + crossfadeLength
                    : sample >= end - crossfadeLength && sample < end;
}

int VoiceLoopRegion::wrapPosition (bool reversed) const noexcept
{
    if (outsideMaterial)
        return reversed ? end : start;
    // The zone has already blended in the loop's first samples, so the next pass skips them: for 0
    // to 1000 with a crossfade of 100 it starts at 100, or reversed at 900.
    return reversed ? std::max (end - crossfadeLength, start) : std::min (start + crossfadeLength, end);
}

void mixVoiceLoopCrossfadeForward (juce::AudioBuffer<float>& buffer, int bufferOffset, int count, int sourcePosition,
                                   const VoiceLoopRegion& region, const juce::AudioBuffer<float>& source) noexcept
{
    const auto x = region.crossfadeLength;
    const auto zoneStart = region.end - x;
    // For a loop from 100 to 200 with a crossfade of 20, step 0 blends source 180 with 80 and step
    // 19 blends 199 with 99, right before the next pass reads 100.
    const auto materialStart = region.outsideMaterial ? region.start - x : region.start;
    mixIntoZone (
        buffer, bufferOffset, count, x, source, [=] (int i) { return sourcePosition + i - zoneStart; },
        [=] (int k) { return materialStart + k; });
}

void mixVoiceLoopCrossfadeReversed (juce::AudioBuffer<float>& buffer, int bufferOffset, int count, int sourcePosition,
                                    const VoiceLoopRegion& region, const juce::AudioBuffer<float>& source) noexcept
{
    const auto x = region.crossfadeLength;
    const auto zoneTop = region.start + x - 1;
    // In the same loop reversed, step 0 blends source 119 with 219 and step 19 blends 100 with
    // 200, then the next pass reads 199.
    const auto materialTop = region.outsideMaterial ? region.end + x - 1 : region.end - 1;
    mixIntoZone (
        buffer, bufferOffset, count, x, source, [=] (int i) { return zoneTop - (sourcePosition - 1 - i); },
        [=] (int k) { return materialTop - k; });
}

void applyFadeInOut (juce::AudioBuffer<float>& buffer, int offset, int count, int lengthToStart, int lengthToEnd,
                     float fadeInSeconds, float fadeOutSeconds, float sampleRate) noexcept
{
    if ((fadeInSeconds <= 0.0f && fadeOutSeconds <= 0.0f) || count <= 0)
        return;

    const auto region = std::int64_t { lengthToStart } + lengthToEnd;
    if (region <= 0)
        return;

    const auto fadeLength = [region, sampleRate] (float seconds) -> std::int64_t
    {
        const auto samples = (double) seconds * (double) sampleRate;
        if (! (samples > 0.0))
            return 0;
        // Half the region each means that the two fades cannot overlap.
        return std::min (std::llround (std::min (samples, 1.0e15)), (long long) (region / 2));
    };
    const auto fadeIn = fadeLength (fadeInSeconds);
    const auto fadeOut = fadeLength (fadeOutSeconds);

    // Block samples inside the region.
    const auto first = std::max<std::int64_t> (0, -std::int64_t { lengthToStart });
    const auto last = std::min<std::int64_t> (count, lengthToEnd);
    if (last <= first)
        return;

    if (fadeIn > 0)
    {
        // With a fade of 100 samples, a block of 30 that begins 40 samples in ramps from 0.4 to
        // 0.7, where the next block picks up.
        const auto end = std::min (last, fadeIn - lengthToStart);
        if (end > first)
            rampBufferGain (buffer, offset + (int) first, (int) (end - first),
                            (float) ((double) (lengthToStart + first) / (double) fadeIn),
                            (float) ((double) (lengthToStart + end) / (double) fadeIn));
    }
    if (fadeOut > 0)
    {
        const auto begin = std::max (first, std::int64_t { lengthToEnd } - fadeOut);
        if (last > begin)
            rampBufferGain (buffer, offset + (int) begin, (int) (last - begin),
                            (float) ((double) (lengthToEnd - begin) / (double) fadeOut),
                            (float) ((double) (lengthToEnd - last) / (double) fadeOut));
    }
}
