/*
 * Builds repeatable test audio and measures what a processor returns. The generators depend on
 * their arguments alone, so two runs can be fed identical input. Sources can be cut into pieces
 * and output blocks joined into one buffer, to be compared bit for bit or judged by the strongest
 * frequency.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace stretch_test
{
constexpr double pi = 3.14159265358979323846;

// Deterministic noise in [-1, 1).
class Noise
{
public:
    explicit Noise (std::uint32_t seed) : state (seed) {}
    float next() noexcept
    {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly, so the largest result, 16777215 / 8388608 - 1,
        // stays below 1 after the cast.
        return (float) ((double) (state >> 8) / 8388608.0 - 1.0);
    }

private:
    std::uint32_t state;
};

inline juce::AudioBuffer<float> sine (int channels, int length, double frequency, double sampleRate, float gain = 0.5f)
{
    juce::AudioBuffer<float> buffer (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, gain * (float) std::sin (2.0 * pi * frequency * i / sampleRate + 0.7 * c));
    return buffer;
}

// A chord with a little noise and a slow drum-like pulse: never digitally silent, rich enough that
// every part of the stretcher (peaks, band map, re-analysis) is exercised.
inline juce::AudioBuffer<float> music (int channels, int length, double sampleRate, std::uint32_t seed = 7)
{
    juce::AudioBuffer<float> buffer (channels, length);
    Noise noise (seed);
    const double notes[] = { 220.0, 277.18, 329.63, 440.0, 1318.5 };
    const int beat = (int) (sampleRate * 0.25);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        double chord = 0.0;
        for (double f : notes)
            chord += std::sin (2.0 * pi * f * t) / 6.0;
        const int inBeat = i % beat;
        const double hit = std::exp (-inBeat / (0.03 * sampleRate)) * std::sin (2.0 * pi * 60.0 * inBeat / sampleRate);
        const float shared = (float) (0.6 * chord + 0.4 * hit);
        // Noise is drawn for each channel in turn, so channel 0 of a stereo buffer differs from a
        // mono buffer of the same seed. The 550 Hz tone sets channel 1 further apart.
        for (int c = 0; c < channels; ++c)
            buffer.setSample (c, i, shared + 0.01f * noise.next() + (c == 1 ? 0.05f * (float) std::sin (2.0 * pi * 550.0 * t) : 0.0f));
    }
    return buffer;
}

// The range may reach outside the source: start -2 with length 4 gives two zeros, then samples 0
// and 1.
inline juce::AudioBuffer<float> slice (const juce::AudioBuffer<float>& source, int start, int length)
{
    juce::AudioBuffer<float> part (source.getNumChannels(), length);
    for (int c = 0; c < source.getNumChannels(); ++c)
        for (int i = 0; i < length; ++i)
        {
            const int at = start + i;
            part.setSample (c, i, at >= 0 && at < source.getNumSamples() ? source.getSample (c, at) : 0.0f);
        }
    return part;
}

inline void append (juce::AudioBuffer<float>& target, const juce::AudioBuffer<float>& block)
{
    const int start = target.getNumSamples();
    // Keeps the samples gathered so far; the channel count follows the block, so an empty target
    // takes on its layout.
    target.setSize (block.getNumChannels(), start + block.getNumSamples(), true, true, true);
    for (int c = 0; c < block.getNumChannels(); ++c)
        target.copyFrom (c, start, block, c, 0, block.getNumSamples());
}

// Frequency of the strongest component, from a Hann-windowed FFT with parabolic interpolation
// of the log magnitude around the peak bin.
inline double dominantFrequency (const float* samples, int count, double sampleRate)
{
    // Finds the largest power of two that fits: 6000 samples give order 12, and only the first
    // 4096 are read. Needs at least 2 samples.
    int order = 1;
    while ((1 << (order + 1)) <= count)
        ++order;
    const int size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) size * 2, 0.0f);
    for (int i = 0; i < size; ++i)
        data[(size_t) i] = samples[i] * (float) (0.5 - 0.5 * std::cos (2.0 * pi * i / size));
    fft.performFrequencyOnlyForwardTransform (data.data());

    // Bin 0 and the last bin below size / 2 are left out, so the peak has a neighbour on both
    // sides.
    int peak = 1;
    for (int k = 1; k < size / 2 - 1; ++k)
        if (data[(size_t) k] > data[(size_t) peak])
            peak = k;
    const double a = std::log (data[(size_t) peak - 1] + 1e-20);
    const double b = std::log (data[(size_t) peak] + 1e-20);
    const double c = std::log (data[(size_t) peak + 1] + 1e-20);
    // Fraction of a bin towards the louder neighbour: logs of -2, 0 and -1 give 0.5 * -1 / -3,
    // about 0.17 upwards.
    const double offset = 0.5 * (a - c) / (a - 2.0 * b + c);
    return (peak + offset) * sampleRate / size;
}

// Compares bytes, so 0.0 and -0.0 count as different. Both ranges must lie inside their buffers,
// and b needs at least as many channels as a. firstDifference is relative to the starts, comes
// from the first channel that differs, and is left untouched on a match.
inline bool sameBits (const juce::AudioBuffer<float>& a, int aStart, const juce::AudioBuffer<float>& b, int bStart, int length,
                      int* firstDifference = nullptr)
{
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < length; ++i)
            if (std::memcmp (a.getReadPointer (c) + aStart + i, b.getReadPointer (c) + bStart + i, sizeof (float)) != 0)
            {
                if (firstDifference != nullptr)
                    *firstDifference = i;
                return false;
            }
    return true;
}
} // namespace stretch_test
