#pragma once

#include "plugin/dsp/stretch/StretchCore.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>

// Time-stretch and pitch-shift of whole tracks and chops for the offline renders: the stretch
// core on its direct path, with the output length carried across blocks so that consecutive
// blocks add up to exactly input length * rate samples.
//
// Frames are placed on the input through the absolute sample counts rather than each block's
// own lengths, so the output does not depend on how the render cuts its input into blocks.
class OfflineStretcher : public StretchCore
{
public:
    static constexpr std::uint32_t renderSeed = 1592612839u;

    OfflineStretcher();

    // Refused settings leave the stretcher unchanged.
    StretchSetting configure (int channels, float sampleRate, float pitchSemitones, float rate);

    // out becomes in's channel count by the block's output length. Returns false, with out
    // emptied, when in's channel count differs from the configured one.
    bool processBlock (const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out);

    // Output samples the next block of the given input length will give.
    int outputSamplesFor (int inputSamples) const noexcept;

    int getChannels() const noexcept { return offlineChannels; }
    float getPitchSemitones() const noexcept { return pitchSemitones; }
    float getSampleRate() const noexcept { return sampleRate; }
    float getRate() const noexcept { return rate; }
    float getTonalityLimitHz() const noexcept { return tonalityLimitHz; }
    double getOutputCarry() const noexcept { return outputCarry; }

private:
    double idealOutputAfter (std::int64_t inputSamples) const noexcept;

    int offlineChannels = 2;
    float pitchSemitones = 0.0f;
    float sampleRate = 44100.0f;
    float rate = 1.0f;
    float tonalityLimitHz = 8000.0f;
    double outputCarry = 0.0;

    std::int64_t inputTotal = 0;
    std::int64_t outputTotal = 0;
    std::int64_t anchorInput = 0;
    std::int64_t anchorOutput = 0;
    double anchorCarry = 0.0;
};

// The renders' factory: the render seed, two channels at 44100 Hz, no transpose, rate 1.
std::unique_ptr<OfflineStretcher> createOfflineStretcher();

// Zero input samples to feed after the last block so that the stretched tail leaves the core:
// inputLatency + max (outputLatency, ceil (outputLatency / rate)).
int stretchedLatencySamples (int inputLatency, int outputLatency, float rate) noexcept;
