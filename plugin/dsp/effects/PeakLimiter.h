#pragma once

#include "plugin/dsp/effects/ChannelLimiter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

// The hard limiter that keeps every output sample within full scale: a look-ahead brick-wall
// limiter on each channel independently. With a look-ahead of 0 it limits instantly, with hold
// and release and no delay.
class PeakLimiter
{
public:
    explicit PeakLimiter (double lookaheadMs = 5.0);

    // Allocates when the rate or the channel count changes; otherwise it resets.
    void prepare (double sampleRate, int numChannels);

    // Processes the prepared channels in place; returns how many were processed.
    int process (juce::AudioBuffer<float>& buffer) noexcept;

    int getLatencySamples() const noexcept;

    // Appends the delayed end: the buffer grows by getLatencySamples() samples. Allocates.
    void flushTail (juce::AudioBuffer<float>& buffer);

    void reset() noexcept;

    const ChannelLimiter* channel (int index) const noexcept;
    double getLookaheadMs() const noexcept { return lookaheadMs; }

private:
    std::vector<std::unique_ptr<ChannelLimiter>> channels;
    double sampleRate = 44100.0;
    int numChannels = 2;
    double lookaheadMs;
};
