#pragma once

#include "plugin/dsp/effects/modulation/QuadratureLfo.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <vector>

// A figure-of-eight plate tank: band limit, four input diffusers, two cross-coupled halves each
// with a modulated all-pass, two delays, damping and a decay all-pass, and fourteen output taps.
// Line lengths are given at a 29761 Hz reference and scaled to the running rate.
class PlateTank
{
public:
    static constexpr double referenceRate = 29761.0;
    static constexpr int numDiffusers = 4;
    static constexpr int numTaps = 14;

    // Circular buffer; reading at offset d gives the value written d writes ago.
    struct Line
    {
        std::vector<float> buffer;
        int writeIndex = 0;

        void allocate (int size) { buffer.assign ((size_t) std::max (size, 1), 0.0f); }
        void clear() noexcept { std::fill (buffer.begin(), buffer.end(), 0.0f); }

        float read (int offset) const noexcept
        {
            auto index = writeIndex - offset;
            if (index < 0)
                index += (int) buffer.size();
            return buffer[(size_t) index];
        }

        void write (float value) noexcept
        {
            buffer[(size_t) writeIndex] = value;
            if (++writeIndex >= (int) buffer.size())
                writeIndex = 0;
        }
    };

    struct Diffuser
    {
        Line line;
        int length = 1;
        float k = 0.0f;
    };

    struct ModulatedAllpass
    {
        Line line;
        float centre = 0.0f;
        float excursion = 0.0f;
        float k = -0.7f;
        QuadratureLfo lfo;
    };

    static int scaledLength (int referenceLength, double sampleRate) noexcept;

    void prepare (double sampleRate);
    void update() noexcept;
    void reset() noexcept;

    // One or two channels, in place.
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;
    void process (float* left, float* right, int numSamples) noexcept;

    void setDecay (float value) noexcept;
    void setDamp (float value) noexcept;
    void setWidth (float value) noexcept { width = value; }
    void setHighCut (float hz) noexcept;

    float getDecay() const noexcept { return decay; }
    float getDamp() const noexcept { return damp; }
    float getHighCut() const noexcept { return highCut; }
    float getDampingCornerHz() const noexcept { return dampHz; }
    int diffuserLength (int index) const noexcept { return diffusers[(size_t) index].length; }
    // 0 and 1: the first half's two delays, 2 and 3: the second half's.
    int delayLength (int index) const noexcept;

private:
    // One side of the figure of eight: a modulated all-pass, a delay, damping, the decay
    // all-pass and a second delay whose end feeds the other side.
    struct Half
    {
        ModulatedAllpass modulated;
        Line delay1;
        int delay1Length = 1;
        float dampState = 0.0f;
        Line allpass;
        int allpassLength = 1;
        Line delay2;
        int delay2Length = 1;
    };

    static constexpr int maxChunk = 256;

    // The band limit and the input diffusers hear only the input, and every diffuser is longer
    // than a chunk, so they run through a whole chunk stage by stage before the tank does.
    void processChunk (float* left, float* right, int numSamples) noexcept;
    float runModulatedAllpass (ModulatedAllpass& allpass, float input) noexcept;
    void runHalf (Half& half, float input) noexcept;

    float bandLimitState = 0.0f;
    std::array<Diffuser, numDiffusers> diffusers;
    Half halfA, halfB;
    std::array<int, numTaps> taps {};
    float decay = 0.5f, damp = 0.5f, width = 1.0f;
    float highCut = 8000.0f;
    float decayGain = 0.64f;
    float dampCoef = 0.0f;
    float bandCoef = 0.0f;
    float dampHz = 0.0f;
    double sampleRate = 44100.0;
    bool dirty = false;
    int chunkLength = 1;
    std::array<float, maxChunk> diffused {};
};
