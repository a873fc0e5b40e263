#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

// Whole-buffer sample-rate conversion for worker threads, one thread per channel. Output sample
// j is the input read at j x sourceRate / targetRate: the interpolators' own delay is taken out
// by priming them, so positions, lengths and chops keep their place in time.
class ParallelResampler
{
public:
    enum class Quality
    {
        Fast = 0,   // 5-point Lagrange
        HD = 1      // libsoxr's very-high-quality recipe, anti-aliased
    };

    using CancelCheck = std::function<bool()>;
    using Progress = std::function<void (float)>;

    static constexpr int chunkSize = 8192;
    // How often the calling thread passes on cancellation and progress while the workers run.
    static constexpr int pollMs = 10;

    // ceil(inputCount x targetRate / sourceRate); -1 when the rates are not finite and above 0 or
    // the result does not fit an int.
    static int outputLength (int inputCount, double sourceRate, double targetRate) noexcept;

    // Sizes destination and converts every channel; false when cancelled, when the rates or the
    // length are unusable, or when a channel failed. Callbacks are called on the calling thread.
    static bool resample (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination, double sourceRate,
                          double targetRate, Quality quality, const CancelCheck& shouldCancel, const Progress& progress);

    // One channel into destination (outputLength samples), in chunks, polling shouldCancel
    // before each; zeros are read once the input is used up.
    static bool resampleChannel (const juce::AudioBuffer<float>& source, float* destination, int channel, double ratio,
                                 int outputLength, int chunk, Quality quality, const CancelCheck& shouldCancel,
                                 const Progress& progress);
};
