/*
 * Generates repeatable test signals for the effect tests and measures what comes out: tone
 * amplitude, peaks, finiteness and bit equality. The generators go through one builder that calls
 * a function per sample, and the random ones start from fixed seeds, so a repeated call yields the
 * same buffer. Between the two halves, processInBlocks cuts a buffer into pieces that the unit
 * under test changes in place.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

// Signals and measurements shared by the effect tests.
namespace effects_test
{
constexpr double pi = 3.14159265358979323846;

// Channel 0 is filled completely before channel 1 starts. A callback that carries state, such as a
// random generator, therefore gives each channel different values.
inline juce::AudioBuffer<float> makeBuffer (int channels, int samples, const std::function<float (int, int)>& sample)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, sample (ch, i));
    return buffer;
}

inline juce::AudioBuffer<float> sine (int channels, int samples, double hz, double fs, float amplitude = 0.5f)
{
    return makeBuffer (channels, samples, [=] (int, int i) { return amplitude * (float) std::sin (2.0 * pi * hz * i / fs); });
}

inline juce::AudioBuffer<float> whiteNoise (int channels, int samples, float amplitude = 0.5f, juce::int64 seed = 1234)
{
    juce::Random random (seed);
    return makeBuffer (channels, samples, [&] (int, int) { return amplitude * (2.0f * random.nextFloat() - 1.0f); });
}

inline juce::AudioBuffer<float> impulse (int channels, int samples, int at = 0, float amplitude = 1.0f)
{
    return makeBuffer (channels, samples, [=] (int, int i) { return i == at ? amplitude : 0.0f; });
}

// The signals every unit must survive.
enum class Signal
{
    silence,
    dc,
    square,
    noise,
    impulses
};

inline const char* signalName (Signal s)
{
    switch (s)
    {
        case Signal::silence:  return "silence";
        case Signal::dc:       return "dc";
        case Signal::square:   return "square";
        case Signal::noise:    return "noise";
        case Signal::impulses: return "impulses";
    }
    return "";
}

inline juce::AudioBuffer<float> makeSignal (Signal kind, int channels, int samples, double fs)
{
    juce::Random random (77);
    // At 48000 Hz the period truncates to 436 samples, so the square flips every 218 samples,
    // about 110.1 Hz. The square needs fs to be at least 220, or period / 2 becomes 0 and is
    // divided by.
    const auto period = (int) (fs / 110.0);
    return makeBuffer (channels, samples, [&] (int, int i) {
        switch (kind)
        {
            case Signal::silence:  return 0.0f;
            case Signal::dc:       return 1.0f;
            case Signal::square:   return (i / (period / 2)) % 2 == 0 ? 1.0f : -1.0f;
            case Signal::noise:    return 2.0f * random.nextFloat() - 1.0f;
            case Signal::impulses: return i % (int) (fs / 4) == 0 ? 1.0f : 0.0f;
        }
        return 0.0f;
    });
}

// Discrete-time Fourier transform of one channel at one frequency.
inline std::complex<double> dtft (const float* data, int n, double hz, double fs)
{
    // The sum is not normalised: one impulse of height 1 gives magnitude 1 at every frequency, so
    // an impulse response passed in yields the gain directly.
    std::complex<double> sum;
    const auto w = -2.0 * pi * hz / fs;
    for (int i = 0; i < n; ++i)
        sum += (double) data[i] * std::polar (1.0, w * i);
    return sum;
}

// Amplitude of one frequency in a Hann-windowed stretch of a channel.
inline double toneAmplitude (const float* data, int n, double hz, double fs)
{
    std::complex<double> sum;
    double windowSum = 0.0;
    const auto w = -2.0 * pi * hz / fs;
    for (int i = 0; i < n; ++i)
    {
        const auto hann = 0.5 - 0.5 * std::cos (2.0 * pi * i / (n - 1));
        sum += hann * (double) data[i] * std::polar (1.0, w * i);
        windowSum += hann;
    }
    // A real sine splits evenly between +hz and -hz, hence the factor 2, and windowSum cancels the
    // window's own gain. A sine of amplitude 0.5 gives 0.25 before the doubling.
    return 2.0 * std::abs (sum) / windowSum;
}

// A gain of 0 is held at 1e-30 and reads as -600 dB instead of minus infinity.
inline double toDb (double gain) { return 20.0 * std::log10 (std::max (gain, 1.0e-30)); }

inline float peakOf (const juce::AudioBuffer<float>& buffer, int start = 0, int length = -1)
{
    if (length < 0)
        length = buffer.getNumSamples() - start;
    float peak = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        peak = std::max (peak, buffer.getMagnitude (ch, start, length));
    return peak;
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

// Runs process over buffer in consecutive blocks whose lengths come from nextLength.
template <typename Process>
void processInBlocks (juce::AudioBuffer<float>& buffer, const std::function<int()>& nextLength, Process&& process)
{
    for (int start = 0; start < buffer.getNumSamples();)
    {
        // Taking at least 1 sample keeps the loop moving when nextLength returns 0 or less, and
        // the last block shrinks to what is left: 48000 samples in 512s make 93 full blocks and
        // one of 384.
        const auto n = std::min (std::max (1, nextLength()), buffer.getNumSamples() - start);
        // The view refers to the buffer's own channel memory, so whatever process writes lands in
        // buffer.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        process (view);
        start += n;
    }
}

// Bits are compared, not values: 0.0 and -0.0 count as different.
inline bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}
} // namespace effects_test
