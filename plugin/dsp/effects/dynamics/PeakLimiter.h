#pragma once

#include "plugin/dsp/effects/dynamics/ChannelLimiter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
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

    // Samples of silence taken in since the last sound; at getLatencySamples() or more the
    // limiter holds nothing but silence. A reset limiter holds nothing.
    std::int64_t silentInputSamples() const noexcept { return silentInput; }
    bool holdsOnlySilence() const noexcept { return silentInput >= getLatencySamples(); }

    const ChannelLimiter* channel (int index) const noexcept;
    double getLookaheadMs() const noexcept { return lookaheadMs; }

private:
    std::vector<std::unique_ptr<ChannelLimiter>> channels;
    double sampleRate = 44100.0;
    int numChannels = 2;
    double lookaheadMs;
    std::int64_t silentInput = nothingHeld;

    static constexpr std::int64_t nothingHeld = std::int64_t { 1 } << 40;
};
