/*
 * Runs one limiter per channel over a buffer in place and counts how much silence has gone in
 * since the last sound. A caller prepares first and then processes blocks; after the last one,
 * flushTail feeds zeros through the same limiters to bring out the samples they still delay. The
 * silence count, compared with the latency, tells whether anything but silence is still inside.
 */
#include "plugin/dsp/effects/dynamics/PeakLimiter.h"

#include <algorithm>

PeakLimiter::PeakLimiter (double lookahead)
    : lookaheadMs (std::max (0.0, lookahead))
{
}

void PeakLimiter::prepare (double newSampleRate, int channelCount)
{
    const auto count = std::max (0, channelCount);

    // The engine prepares again on the audio thread; with nothing changed a fresh state is a reset.
    if (newSampleRate == sampleRate && count == (int) channels.size() && count > 0)
    {
        numChannels = count;
        reset();
        return;
    }

    sampleRate = newSampleRate;
    numChannels = count;
    channels.clear();
    for (int ch = 0; ch < numChannels; ++ch)
        channels.push_back (std::make_unique<ChannelLimiter> (sampleRate, lookaheadMs));
}

int PeakLimiter::process (juce::AudioBuffer<float>& buffer) noexcept
{
    // Channels beyond the prepared ones pass through unchanged.
    const auto count = std::min (buffer.getNumChannels(), (int) channels.size());
    const auto numSamples = buffer.getNumSamples();

    int lastSound = -1;
    for (int ch = 0; ch < count; ++ch)
    {
        auto& limiter = *channels[(size_t) ch];
        auto* data = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            // Tested before the in-place write below, so silence is judged on the input and not on
            // the delayed output.
            if (data[i] != 0.0f)
                lastSound = std::max (lastSound, i);
            data[i] = (float) limiter.processSample ((double) data[i]);
        }
    }
    // The latest sound on any channel restarts the count: with 512 samples and the last non-zero
    // one at index 499 it becomes 12. The cap keeps a long silence from growing it without end.
    if (count > 0)
        silentInput = lastSound < 0 ? std::min (silentInput + numSamples, nothingHeld) : numSamples - 1 - lastSound;
    return count;
}

int PeakLimiter::getLatencySamples() const noexcept
{
    int latency = 0;
    for (const auto& limiter : channels)
        latency = std::max (latency, limiter->getDelaySamples());
    return latency;
}

void PeakLimiter::flushTail (juce::AudioBuffer<float>& buffer)
{
    const auto latency = getLatencySamples();
    if (latency == 0)
        return;

    const auto oldLength = buffer.getNumSamples();
    buffer.setSize (buffer.getNumChannels(), oldLength + latency, true, true);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        // A channel without a limiter has no delayed samples to bring out, so its tail is silence.
        if (ch >= (int) channels.size())
        {
            std::fill (data + oldLength, data + oldLength + latency, 0.0f);
            continue;
        }

        auto& limiter = *channels[(size_t) ch];
        for (int i = 0; i < latency; ++i)
            data[oldLength + i] = (float) limiter.processSample (0.0);
    }
    silentInput = std::min (silentInput + latency, nothingHeld);
}

void PeakLimiter::reset() noexcept
{
    for (auto& limiter : channels)
        limiter->reset();
    silentInput = nothingHeld;
}

const ChannelLimiter* PeakLimiter::channel (int index) const noexcept
{
    return index >= 0 && index < (int) channels.size() ? channels[(size_t) index].get() : nullptr;
}
