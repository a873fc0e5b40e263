/*
 * Fades a block's end to silence, or blends a second source into a block across a zone of source
 * positions, read upward or downward. Both blends weight what the buffer already holds against the
 * incoming audio, so the block must be rendered before they run.
 */
#include "plugin/engine/playback/MainPlaybackCrossfades.h"

#include "plugin/engine/shaping/GainRamp.h"

#include <algorithm>

namespace
{
// Channels beyond the source's last reuse that last one, so a mono source feeds both sides of a
// stereo buffer. The source needs at least one channel, which both callers check first.
const float* sourceChannel (const juce::AudioBuffer<float>& source, int channel) noexcept
{
    return source.getReadPointer (std::min (channel, source.getNumChannels() - 1));
}
} // namespace

void fadeOutBlockTail (juce::AudioBuffer<float>& buffer, int n) noexcept
{
    const auto block = buffer.getNumSamples();
    const auto count = std::min (n, block);
    if (count <= 0)
        return;
    rampBufferGain (buffer, block - count, count, 1.0f, 0.0f);
}

void mixCrossfadeForward (juce::AudioBuffer<float>& buffer, int bufferStart, int count,
                          const juce::AudioBuffer<float>& source, int sourceStart, int zoneEnd, int crossfadeLength,
                          int outsideShift) noexcept
{
    if (crossfadeLength <= 0 || count <= 0 || bufferStart < 0 || source.getNumChannels() < 1)
        return;

    const auto zoneStart = zoneEnd - crossfadeLength;
    // These limits keep i - outsideShift inside the source and the write index inside the buffer,
    // so the loop needs no checks.
    const auto first = std::max ({ sourceStart, zoneStart, outsideShift });
    const auto end = std::min ({ sourceStart + count, zoneEnd, source.getNumSamples() + outsideShift,
                                 sourceStart + buffer.getNumSamples() - bufferStart });
    if (end <= first)
        return;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* out = buffer.getWritePointer (channel);
        const auto* in = sourceChannel (source, channel);
        for (int i = first; i < end; ++i)
        {
            // With zoneEnd 1000 and crossfadeLength 100, position 900 gets 0.01 and position 999
            // gets 1.
            const auto w = (float) (i - zoneStart + 1) / (float) crossfadeLength;
            auto& sample = out[bufferStart + (i - sourceStart)];
            sample = (1.0f - w) * sample + w * in[i - outsideShift];
        }
    }
}

void mixCrossfadeReversed (juce::AudioBuffer<float>& buffer, int bufferStart, int count,
                           const juce::AudioBuffer<float>& source, int sourcePosition, int zoneStart, int crossfadeLength,
                           int outsideShift) noexcept
{
    if (crossfadeLength <= 0 || count <= 0 || bufferStart < 0 || source.getNumChannels() < 1)
        return;

    const auto zoneTop = zoneStart + crossfadeLength;
    const auto available = std::min (count, buffer.getNumSamples() - bufferStart);
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* out = buffer.getWritePointer (channel, bufferStart);
        const auto* in = sourceChannel (source, channel);
        for (int j = 0; j < available; ++j)
        {
            // sourcePosition is one past the first sample read: 500 gives 499, then 498.
            const auto i = sourcePosition - 1 - j;
            if (i >= zoneTop)
                continue;
            // Positions only fall from here, so nothing later can be in the zone.
            if (i < zoneStart)
                break;
            // The shift is added here, while the forward blend subtracts it.
            const auto outside = i + outsideShift;
            if (outside < 0 || outside >= source.getNumSamples())
                continue;
            // With zoneStart 200 and crossfadeLength 100, position 299 gets 0.01 and position 200
            // gets 1.
            const auto w = (float) (zoneTop - i) / (float) crossfadeLength;
            out[j] = (1.0f - w) * out[j] + w * in[outside];
        }
    }
}
