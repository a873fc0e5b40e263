#pragma once

#include "plugin/dsp/effects/reverbs/PlateTank.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// A plate whose output is fed back, low-passed, through a two-tap pitch shifter into its own
// input, so each pass round the loop moves up (or down) by the shift interval. Processed in pieces
// no longer than one grain window less four samples, so the shifter only ever reads what earlier
// pieces wrote and the output does not depend on how the blocks are cut.
class ShimmerReverb
{
public:
    void prepare (double sampleRate);
    void update() noexcept;
    void reset() noexcept;

    // n is at most getChunkLength(); right is null for one channel.
    void process (float* left, float* right, int numChannels, int start, int n) noexcept;

    int getChunkLength() const noexcept { return chunk; }

    void setShift (int semitones) noexcept;
    void setAmount (float value) noexcept;
    void setDecay (float value) noexcept;
    void setDamp (float value) noexcept;
    void setLowCut (float hz) noexcept;
    void setHighCut (float hz) noexcept;

    const PlateTank& getTank() const noexcept { return tank; }
    int getShift() const noexcept { return shift; }
    float getLowCut() const noexcept { return lowCut; }
    float getFeedbackCornerHz() const noexcept { return feedbackHz; }
    float getGrainPhase() const noexcept { return grainPhase; }

private:
    float readShifted (float samplesBehind) const noexcept;

    PlateTank tank;
    std::vector<float> shiftLine;
    int writeIndex = 0;
    int readPosition = 0;
    float feedbackState = 0.0f;
    float highPassState = 0.0f;
    float grainPhase = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> ratio;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> level;
    int window = 1;
    int span = 2;
    int chunk = 1;
    int shift = 12;
    float amount = 0.5f, decay = 0.6f, damp = 0.4f;
    float lowCut = 300.0f, highCut = 8000.0f;
    float feedbackCoef = 0.0f, highPassCoef = 0.0f;
    float feedbackHz = 0.0f;
    double sampleRate = 44100.0;
    bool dirty = false;
    bool fresh = true;
};
