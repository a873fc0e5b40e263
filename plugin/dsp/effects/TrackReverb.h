#pragma once

#include "plugin/dsp/effects/HallTank.h"

#include <juce_dsp/juce_dsp.h>

// A plain room reverb kept per track beside the effects chain. The engine prepares and resets it
// with the track; no render path feeds it audio.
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

private:
    HallTank reverb;
    juce::AudioBuffer<float> workBuffer;
    float sampleRate = 44100.0f;
    float roomSize = 0.8f;
    float damping = 0.4f;
    float width = 1.0f;
    float freezeMode = 0.3f;
};
