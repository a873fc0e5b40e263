#pragma once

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
    float getCutoffFrequency() const noexcept { return cutoffFrequency; }
    float getResonance() const noexcept { return resonance; }
    const Coefficients& coefficients() const noexcept { return coeffs; }
    int getNumChannels() const noexcept { return (int) states.size(); }

    // Flushes denormal state values to zero; once per block is enough.
    void snapToZero() noexcept;

    static Outputs tick (State& state, const Coefficients& c, float input) noexcept
    {
        const auto yHP = c.h * (input - state.s1 * c.gR2 - state.s2);
        const auto yBP = yHP * c.g + state.s1;
        state.s1 = yHP * c.g + yBP;
        const auto yLP = yBP * c.g + state.s2;
        state.s2 = yBP * c.g + yLP;
        return { yHP, yBP, yLP };
    }

    static float select (const Outputs& y, Type type) noexcept
    {
        return type == Type::highpass ? y.high : (type == Type::bandpass ? y.band : y.low);
    }

    State& state (int channel) noexcept { return states[(size_t) channel]; }

    // The output of this filter's type.
    float processSample (int channel, float input) noexcept { return select (step (channel, input), filterType); }
    float processLowPass (int channel, float input) noexcept { return step (channel, input).low; }
    float processHighPass (int channel, float input) noexcept { return step (channel, input).high; }

    // Filters the block in place (channels beyond the prepared count stay as they are) and snaps
    // the state to zero afterwards, as the framework's block processing does.
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    // Runs the block in place through every stage in turn, each giving its `output`, then snaps
    // every stage's state to zero. Stage k works on sample i - k while stage 0 reads sample i, so
    // all stages and channels are independent within one iteration.
    template <Type output, size_t numStages>
    static void processCascade (std::array<TptFilter, numStages>& stages, const juce::dsp::AudioBlock<float>& block) noexcept;

private:
    Outputs step (int channel, float input) noexcept { return tick (states[(size_t) channel], coeffs, input); }
    void update() noexcept;

    template <Type output, size_t numStages, int numLanes>
    static void runLanes (std::array<TptFilter, numStages>& stages, float* const* lanes, int firstChannel, int numSamples) noexcept;

    double sampleRate = 44100.0;
    Type filterType = Type::lowpass;
    float cutoffFrequency = 1000.0f;
    float resonance = 1.0f / juce::MathConstants<float>::sqrt2;
    Coefficients coeffs;
    float R2 = 0.0f;
    std::vector<State> states { 2 };
};

template <TptFilter::Type output, size_t numStages, int numLanes>
void TptFilter::runLanes (std::array<TptFilter, numStages>& stages, float* const* lanes, int firstChannel, int numSamples) noexcept
{
    // Every (stage, channel) pair is one lane of a four-wide vector, stage k of channel l at
    // lane k * numLanes + l: each lane does exactly the scalar arithmetic, four at a time.
    using Vec = float __attribute__ ((vector_size (16)));
    constexpr int depth = (int) numStages;
    constexpr int count = depth * numLanes;
    constexpr int numVecs = (count + 3) / 4;
    static_assert (numLanes == 1 || numLanes == 2);

    Vec g[numVecs] {}, gR2[numVecs] {}, h[numVecs] {}, s1[numVecs] {}, s2[numVecs] {}, out[numVecs] {};
    for (int k = 0; k < depth; ++k)
        for (int l = 0; l < numLanes; ++l)
        {
            const auto j = k * numLanes + l;
            const auto& c = stages[(size_t) k].coeffs;
            const auto& st = stages[(size_t) k].states[(size_t) (firstChannel + l)];
            g[j / 4][j % 4] = c.g;
            gR2[j / 4][j % 4] = c.gR2;
            h[j / 4][j % 4] = c.h;
            s1[j / 4][j % 4] = st.s1;
            s2[j / 4][j % 4] = st.s2;
        }

    // Ramp-up and ramp-down iterations, where some stages have no sample: lane by lane. Stages
    // run last to first so that each reads what the stage before it made one iteration ago.
    const auto iterateChecked = [&] (int t) {
        for (int k = depth - 1; k >= 0; --k)
        {
            const auto i = t - k;
            if (i < 0 || i >= numSamples)
                continue;
            for (int l = 0; l < numLanes; ++l)
            {
                const auto j = k * numLanes + l;
                const auto prev = j - numLanes;
                State st { s1[j / 4][j % 4], s2[j / 4][j % 4] };
                const Coefficients c { g[j / 4][j % 4], gR2[j / 4][j % 4], h[j / 4][j % 4] };
                const auto x = k == 0 ? lanes[l][i] : out[prev / 4][prev % 4];
                const auto y = select (tick (st, c, x), output);
                s1[j / 4][j % 4] = st.s1;
                s2[j / 4][j % 4] = st.s2;
                out[j / 4][j % 4] = y;
                if (k == depth - 1)
                    lanes[l][i] = y;
            }
        }
    };

    const auto total = numSamples + depth - 1;
    const auto steadyStart = depth - 1;
    const auto steadyEnd = std::max (steadyStart, numSamples);
    int t = 0;
    for (; t < std::min (steadyStart, total); ++t)
        iterateChecked (t);

    constexpr int lastLane = (depth - 1) * numLanes;
    for (; t < steadyEnd; ++t)
    {
        // Each lane takes the previous iteration's output of the lane numLanes below it; the
        // first numLanes lanes take the new samples.
        Vec in[numVecs];
        Vec fresh {};
        for (int l = 0; l < numLanes; ++l)
            fresh[4 - numLanes + l] = lanes[l][t];
        for (int v = 0; v < numVecs; ++v)
        {
            const auto& before = v == 0 ? fresh : out[v - 1];
            if constexpr (numLanes == 2)
                in[v] = __builtin_shufflevector (before, out[v], 2, 3, 4, 5);
            else
                in[v] = __builtin_shufflevector (before, out[v], 3, 4, 5, 6);
        }

        for (int v = 0; v < numVecs; ++v)
        {
            const auto yHP = h[v] * (in[v] - s1[v] * gR2[v] - s2[v]);
            const auto yBP = yHP * g[v] + s1[v];
            s1[v] = yHP * g[v] + yBP;
            const auto yLP = yBP * g[v] + s2[v];
            s2[v] = yBP * g[v] + yLP;
            out[v] = output == Type::highpass ? yHP : (output == Type::bandpass ? yBP : yLP);
        }

        for (int l = 0; l < numLanes; ++l)
            lanes[l][t - (depth - 1)] = out[(lastLane + l) / 4][(lastLane + l) % 4];
    }

    for (; t < total; ++t)
        iterateChecked (t);

    for (int k = 0; k < depth; ++k)
        for (int l = 0; l < numLanes; ++l)
        {
            const auto j = k * numLanes + l;
            stages[(size_t) k].states[(size_t) (firstChannel + l)] = { s1[j / 4][j % 4], s2[j / 4][j % 4] };
        }
}

template <TptFilter::Type output, size_t numStages>
void TptFilter::processCascade (std::array<TptFilter, numStages>& stages, const juce::dsp::AudioBlock<float>& block) noexcept
{
    static_assert (numStages > 0);
    auto numChannels = (int) block.getNumChannels();
    for (const auto& stage : stages)
        numChannels = std::min (numChannels, stage.getNumChannels());
    const auto numSamples = (int) block.getNumSamples();

    int ch = 0;
    for (; ch + 1 < numChannels; ch += 2)
    {
        float* lanes[2] = { block.getChannelPointer ((size_t) ch), block.getChannelPointer ((size_t) ch + 1) };
        runLanes<output, numStages, 2> (stages, lanes, ch, numSamples);
    }
    if (ch < numChannels)
    {
        float* lanes[1] = { block.getChannelPointer ((size_t) ch) };
        runLanes<output, numStages, 1> (stages, lanes, ch, numSamples);
    }

    for (auto& stage : stages)
        stage.snapToZero();
}
