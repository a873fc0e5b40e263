#pragma once

#include "plugin/dsp/effects/reverbs/HallTank.h"

#include <juce_dsp/juce_dsp.h>

#include <optional>

// A plain room reverb kept per track beside the effects chain. The engine prepares and resets it
// with the track; no render path feeds it audio, so it makes no tank and holds no delay lines
// (about 100 KB at 48 kHz).
class TrackReverb
{
public:
    TrackReverb();

    void prepare (double sampleRate, int blockSize, int numChannels);
    void updateParameters();
    void reset();

    juce::Reverb::Parameters currentParameters() const noexcept;
    const juce::AudioBuffer<float>& getWorkBuffer() const noexcept { return workBuffer; }
    float getSampleRate() const noexcept { return sampleRate; }
    std::size_t getDelayLineBytes() const noexcept { return tank.has_value() ? tank->getDelayLineBytes() : 0; }

private:
    // Made by a render path before its first block; until then it holds nothing.
    std::optional<HallTank> tank;
    juce::AudioBuffer<float> workBuffer;
    float sampleRate = 44100.0f;
    float roomSize = 0.8f;
    float damping = 0.4f;
    float width = 1.0f;
    float freezeMode = 0.3f;
};
