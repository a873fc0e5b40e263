#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

// The hall reverb: per channel eight parallel damped combs into four series all-passes, the second
// channel's lines a little longer for stereo spread, with the framework reverb's tunings, gains and
// 10 ms parameter ramps, so that its output is the framework reverb's to the bit.
// Every line is longer than one work chunk, so a chunk reads only what earlier chunks wrote: the
// combs run side by side in vector lanes and the all-passes element by element. A chunk ends
// where a comb wraps round, so that each comb's taps lie in one piece.
class HallTank
{
public:
    using Parameters = juce::Reverb::Parameters;

    HallTank();

    // Sizes the lines for the rate (allocating only when their lengths change) and clears them.
    void prepare (double sampleRate);
    void setParameters (const Parameters& newParameters) noexcept;
    const Parameters& getParameters() const noexcept { return parameters; }
    void reset() noexcept;
    // Ends the parameter ramps at their targets.
    void snapRampsToTargets() noexcept;
    // What the delay lines hold, in bytes: none until prepared.
    std::size_t getDelayLineBytes() const noexcept { return storage.size() * sizeof (float); }

    // One channel plays the first channel's lines alone; two play both; other counts are left alone.
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;
    void processMono (float* samples, int numSamples) noexcept;
    void processStereo (float* left, float* right, int numSamples) noexcept;

    static constexpr int numCombs = 8;
    static constexpr int numAllPasses = 4;

private:
    static constexpr int chunkLength = 128;
    static constexpr int lanes = 4;

    struct Line
    {
        int offset = 0;
        int size = 1;
        int index = 0;
    };

    template <int numChannels>
    void processChunk (float* const* channels, int numSamples) noexcept;

    template <int numChannels, bool ramping>
    void runCombs (int numSamples) noexcept;

    // The longest chunk from here on in which no comb wraps round.
    int chunkFor (int numChannels, int remaining) const noexcept;
    static void advance (Line& line, int numSamples) noexcept;
    void runAllPass (Line& line, float* signal, int numSamples) noexcept;
    void updateRamps() noexcept;

    Parameters parameters;
    float inputGain = 0.015f;
    std::vector<float> storage;
    Line combs[2][numCombs];
    Line allPasses[2][numAllPasses];
    int longestChunk = chunkLength;

    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;

    // Per comb: the damping filter's memory; per sample of a chunk: the tank input, the ramped
    // damping and feedback, and each channel's comb sum.
    alignas (16) float combMemory[2 * numCombs] {};
    float input[chunkLength];
    float dampRamp[chunkLength];
    float feedbackRamp[chunkLength];
    float sums[2][chunkLength];
};
