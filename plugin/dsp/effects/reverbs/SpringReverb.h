#pragma once

#include "plugin/dsp/effects/modulation/ModulatedDelayLine.h"
#include "plugin/dsp/effects/modulation/QuadratureLfo.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

// Up to three modelled springs: each a modulated recirculating delay, darkened, freed of its
// lowest frequencies, soft-clipped and smeared by a long all-pass cascade for the dispersive
// twang. Turns a mono sum of its input into a fully wet stereo (or mono) signal.
class SpringReverb
{
public:
    static constexpr int numSprings = 3;
    static constexpr int maxAllpassStages = 48;

    struct SpringRow
    {
        float delayMs;
        int allpassStages;
        float allpassCoefficient;
        float lowPassBaseHz;
        float decaySeconds;
        float lfoRateHz;
        float lfoDepthMs;
        float tonePeakHz;
        float tonePeakQ;
        float tonePeakGainDb;
        float leftWeight;
        float rightWeight;
    };

    static const std::array<SpringRow, numSprings> springTable;

    struct Biquad
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float z1 = 0.0f, z2 = 0.0f;

        float process (float x) noexcept
        {
            const auto y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };

    struct SpringLine
    {
        ModulatedDelayLine delayLine;
        std::array<float, maxAllpassStages> allpassState {};
        float lowPassState = 0.0f;
        float previousLowPass = 0.0f;
        float dcState = 0.0f;
        QuadratureLfo lfo;
        Biquad tonePeak;
        juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gain;
        bool active = false;
        float centreDelay = 0.0f;
        float modulationDepth = 0.0f;
        float feedbackGain = 0.0f;
        float lowPassCoefficient = 0.0f;
        float dcCoefficient = 0.0f;

        void clearSignal() noexcept;
    };

    void prepare (double sampleRate);
    void update() noexcept;
    void reset() noexcept;
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    void setSpringCount (int n) noexcept;
    void setBass (float value) noexcept;
    void setTreble (float value) noexcept;
    void setHighCut (float hz) noexcept;

    int getSpringCount() const noexcept { return springCount; }
    float lowPassCutoff (int spring) const noexcept { return lowPassCutoffs[(size_t) spring]; }

private:
    static constexpr int maxChunk = 256;

    void processChunk (float* left, float* right, int numSamples) noexcept;
    int runSpring (int s, int numSamples) noexcept;

    std::array<SpringLine, numSprings> springs;
    Biquad inputShelf;
    int springCount = 2;
    float bass = 0.5f;
    float treble = 0.5f;
    float highCut = 8000.0f;
    double sampleRate = 44100.0;
    bool dirty = false;
    std::array<float, numSprings> lowPassCutoffs {};

    // A chunk is shorter than every spring's shortest delay, so its delay reads all come from
    // earlier chunks and each stage of the dispersion cascade can run through the whole chunk.
    int chunkLength = 1;
    std::array<float, maxChunk> shaped {};
    std::array<std::array<float, maxChunk>, numSprings> twang {};
    std::array<std::array<float, maxChunk>, numSprings> springGains {};
    std::array<float, maxChunk> leftSums {}, rightSums {};
};
