#pragma once

#include "plugin/dsp/effects/filters/CascadeLanes.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <vector>

// State-variable (topology-preserving transform) filter with low-pass, band-pass and high-pass
// outputs. Coefficients and arithmetic are the framework's StateVariableTPTFilter's, sample for
// sample, so swapping one for the other changes no output bit; it is inline, and cascades can run
// all their stages and channels in one loop, where the CPU overlaps the otherwise latency-bound
// recurrences.
class TptFilter
{
public:
    enum class Type
    {
        lowpass,
        bandpass,
        highpass
    };

    struct State
    {
        float s1 = 0.0f, s2 = 0.0f;
    };

    // gR2 is g + R2, the factor of s1 in the high-pass term, formed once instead of per sample.
    struct Coefficients
    {
        float g = 0.0f, gR2 = 0.0f, h = 0.0f;
    };

    struct Outputs
    {
        float high, band, low;
    };

    TptFilter() noexcept { update(); }

    void prepare (double newSampleRate, int numChannels);
    void prepare (const juce::dsp::ProcessSpec& spec) { prepare (spec.sampleRate, (int) spec.numChannels); }
    void reset() noexcept;

    void setType (Type newType) noexcept { filterType = newType; }
    void setCutoffFrequency (float hz) noexcept;
    void setResonance (float newResonance) noexcept;

    Type getType() const noexcept { return filterType; }
    // Two channels' states (lanes 0 and 1) and the coefficients, for loops that run both
    // channels at once through tickAll with the states in registers.
    struct PairLanes
    {
        CascadeLanes::Vec s1, s2, g, gR2, h;
    };
    PairLanes pairLanes (int firstChannel, int secondChannel) const noexcept;
    // Writes the states of the first numChannels lanes back to the channels from firstChannel.
    void storePairLanes (const PairLanes& lanes, int firstChannel, int numChannels) noexcept;
    float getCutoffFrequency() const noexcept { return cutoffFrequency; }
    float getResonance() const noexcept { return resonance; }
    int getNumChannels() const noexcept { return (int) states.size(); }

    // Flushes state values within 1e-8 of zero to zero, as the framework does; once a block is enough.
    void snapToZero() noexcept;

    // One sample of the recurrence, for a float or for a vector of lanes.
    template <typename T>
    static void tickAll (T& s1, T& s2, T g, T gR2, T h, T input, T& yHP, T& yBP, T& yLP) noexcept
    {
        yHP = h * (input - s1 * gR2 - s2);
        yBP = yHP * g + s1;
        s1 = yHP * g + yBP;
        yLP = yBP * g + s2;
        s2 = yBP * g + yLP;
    }

    static Outputs tick (State& state, const Coefficients& c, float input) noexcept
    {
        Outputs y;
        tickAll (state.s1, state.s2, c.g, c.gR2, c.h, input, y.high, y.band, y.low);
        return y;
    }

    static float select (const Outputs& y, Type type) noexcept
    {
        return type == Type::highpass ? y.high : (type == Type::bandpass ? y.band : y.low);
    }


    // The output of this filter's type.
    float processSample (int channel, float input) noexcept { return select (step (channel, input), filterType); }
    float processLowPass (int channel, float input) noexcept { return step (channel, input).low; }
    float processHighPass (int channel, float input) noexcept { return step (channel, input).high; }

    // Filters the block in place (channels beyond the prepared count stay as they are) and snaps
    // the state to zero afterwards, as the framework's block processing does.
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    // Runs at most two channels of the block in place through the stages of first, then
    // between (i, values), which sees the first cascade's output for sample i on every channel
    // and may change it, then the stages of second; every stage gives its `output`, and all are
    // snapped to zero afterwards. The stages run pipelined: stage k works on sample i - k while
    // stage 0 reads sample i.
    template <Type output, size_t numFirst, size_t numSecond, typename Between>
    static void processCascade (std::array<TptFilter, numFirst>& first, std::array<TptFilter, numSecond>& second,
                                const juce::dsp::AudioBlock<float>& block, Between&& between) noexcept;

    // Runs at most two channels of the block in place through first and then second, each giving
    // its own type's output, in one loop, and snaps both to zero afterwards.
    static void processPair (TptFilter& first, TptFilter& second, const juce::dsp::AudioBlock<float>& block) noexcept;

private:
    Outputs step (int channel, float input) noexcept { return tick (states[(size_t) channel], coeffs, input); }
    void update() noexcept;

    template <Type output>
    struct Kernel;

    template <typename StageKernel, int depth, int hookStage, typename Hook>
    static void runStages (TptFilter* const* stages, const juce::dsp::AudioBlock<float>& block, Hook&& hook) noexcept;

    double sampleRate = 44100.0;
    Type filterType = Type::lowpass;
    float cutoffFrequency = 1000.0f;
    float resonance = 1.0f / juce::MathConstants<float>::sqrt2;
    Coefficients coeffs;
    float R2 = 0.0f;
    std::vector<State> states { 2 };
};

// Every stage gives `output`.
template <TptFilter::Type output>
struct TptFilter::Kernel
{
    static constexpr int numCoefficients = 3, numStates = 2;

    template <typename T>
    static T tick (T* state, const T* c, T input) noexcept
    {
        T yHP, yBP, yLP;
        tickAll (state[0], state[1], c[0], c[1], c[2], input, yHP, yBP, yLP);
        return output == Type::highpass ? yHP : (output == Type::bandpass ? yBP : yLP);
    }
};

template <typename StageKernel, int depth, int hookStage, typename Hook>
void TptFilter::runStages (TptFilter* const* stages, const juce::dsp::AudioBlock<float>& block, Hook&& hook) noexcept
{
    const auto numChannels = (int) block.getNumChannels();
    jassert (numChannels <= 2);
    if (numChannels < 1)
        return;

    float c[depth][StageKernel::numCoefficients];
    float s[depth * 2][2];
    for (int k = 0; k < depth; ++k)
    {
        const auto& coefficients = stages[k]->coeffs;
        c[k][0] = coefficients.g;
        c[k][1] = coefficients.gR2;
        c[k][2] = coefficients.h;
        for (int l = 0; l < numChannels; ++l)
        {
            const auto& state = stages[k]->states[(size_t) l];
            s[k * numChannels + l][0] = state.s1;
            s[k * numChannels + l][1] = state.s2;
        }
    }

    float* channels[2] = { block.getChannelPointer (0), block.getChannelPointer ((size_t) numChannels - 1) };
    const auto numSamples = (int) block.getNumSamples();
    if (numChannels == 2)
        CascadeLanes::run<StageKernel, depth, 2, hookStage> (c, s, channels, numSamples, hook);
    else
        CascadeLanes::run<StageKernel, depth, 1, hookStage> (c, s, channels, numSamples, hook);

    for (int k = 0; k < depth; ++k)
    {
        for (int l = 0; l < numChannels; ++l)
            stages[k]->states[(size_t) l] = { s[k * numChannels + l][0], s[k * numChannels + l][1] };
        stages[k]->snapToZero();
    }
}

template <TptFilter::Type output, size_t numFirst, size_t numSecond, typename Between>
void TptFilter::processCascade (std::array<TptFilter, numFirst>& first, std::array<TptFilter, numSecond>& second,
                                const juce::dsp::AudioBlock<float>& block, Between&& between) noexcept
{
    constexpr int depth = (int) (numFirst + numSecond);
    TptFilter* stages[depth];
    for (size_t k = 0; k < numFirst; ++k)
        stages[k] = &first[k];
    for (size_t k = 0; k < numSecond; ++k)
        stages[numFirst + k] = &second[k];

    runStages<Kernel<output>, depth, (int) numFirst> (stages, block, between);
}
