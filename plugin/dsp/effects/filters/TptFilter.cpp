/*
 * Filters blocks in place with a two-state filter per channel and picks a high-pass, band-pass or
 * low-pass output. The setters and prepare refresh the shared coefficients through update, and
 * both processing paths work on local copies of the state that they store back at the end. process
 * takes any prepared number of channels, while processPair runs two filters in series over at most
 * two channels, one vector per filter.
 */
#include "plugin/dsp/effects/filters/TptFilter.h"

#include <algorithm>
#include <cmath>

void TptFilter::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;
    states.resize ((size_t) std::max (1, numChannels));
    reset();
    // Needed even when cutoff and resonance stay the same, since the coefficients also depend on
    // the sample rate and the setters skip equal values.
    update();
}

void TptFilter::reset() noexcept
{
    std::fill (states.begin(), states.end(), State {});
}

// Units set their corners once a block; the coefficients only change when a setting does.
void TptFilter::setCutoffFrequency (float hz) noexcept
{
    if (hz == cutoffFrequency)
        return;
    cutoffFrequency = hz;
    update();
}

void TptFilter::setResonance (float newResonance) noexcept
{
    if (newResonance == resonance)
        return;
    resonance = newResonance;
    update();
}

void TptFilter::snapToZero() noexcept
{
    for (auto& state : states)
    {
        // Clears tiny values left by a decaying signal, which could otherwise become denormals and
        // slow the arithmetic down.
        juce::dsp::util::snapToZero (state.s1);
        juce::dsp::util::snapToZero (state.s2);
    }
}

void TptFilter::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numChannels = std::min ((int) block.getNumChannels(), getNumChannels());
    const auto numSamples = (int) block.getNumSamples();
    const auto type = filterType;
    const auto c = coeffs;

    int ch = 0;
    for (; ch + 1 < numChannels; ch += 2)
    {
        auto* left = block.getChannelPointer ((size_t) ch);
        auto* right = block.getChannelPointer ((size_t) ch + 1);
        // Local copies can stay in registers, as writes to the audio data cannot alter them; they
        // must be stored back after the loop.
        auto a = states[(size_t) ch], b = states[(size_t) ch + 1];
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = select (tick (a, c, left[i]), type);
            right[i] = select (tick (b, c, right[i]), type);
        }
        states[(size_t) ch] = a;
        states[(size_t) ch + 1] = b;
    }
    if (ch < numChannels)
    {
        auto* data = block.getChannelPointer ((size_t) ch);
        auto a = states[(size_t) ch];
        for (int i = 0; i < numSamples; ++i)
            data[i] = select (tick (a, c, data[i]), type);
        states[(size_t) ch] = a;
    }

    snapToZero();
}

TptFilter::PairLanes TptFilter::pairLanes (int firstChannel, int secondChannel) const noexcept
{
    using Vec = CascadeLanes::Vec;
    const auto& a = states[(size_t) firstChannel];
    const auto& b = states[(size_t) secondChannel];
    // Lanes 0 and 1 hold the two channels and the other two states are zero. Adding a scalar to a
    // zero vector copies it into every lane.
    return { Vec { a.s1, b.s1 }, Vec { a.s2, b.s2 }, Vec {} + coeffs.g, Vec {} + coeffs.gR2, Vec {} + coeffs.h };
}

void TptFilter::storePairLanes (const PairLanes& lanes, int firstChannel, int numChannels) noexcept
{
    // Stores just the real channels, so in mono the duplicate lane is dropped.
    for (int c = 0; c < numChannels; ++c)
        states[(size_t) (firstChannel + c)] = { lanes.s1[c], lanes.s2[c] };
}

void TptFilter::processPair (TptFilter& first, TptFilter& second, const juce::dsp::AudioBlock<float>& block) noexcept
{
    using Vec = CascadeLanes::Vec;
    // Channels after the second are left untouched. Both filters must be prepared for the channels
    // used here.
    const auto numChannels = std::min ((int) block.getNumChannels(), 2);
    if (numChannels < 1)
        return;

    // Each filter's channels share the lanes of one vector. Unlike a cascade's pipelined lanes,
    // the second filter's vector never feeds the first's, so the loop waits only on each filter's
    // own state recurrence; its input is the first's output of the same sample.
    struct Lanes
    {
        PairLanes filter;
        Vec high, band;
    };
    const auto lanesOf = [numChannels] (const TptFilter& f) {
        // The type becomes per-lane flags, 1 or 0, so the sample loop selects without branching;
        // with both flags zero the low-pass output is taken. In mono, numChannels - 1 is 0 and
        // both lanes carry the same channel.
        return Lanes { f.pairLanes (0, numChannels - 1), Vec {} + (f.filterType == Type::highpass ? 1.0f : 0.0f),
                       Vec {} + (f.filterType == Type::bandpass ? 1.0f : 0.0f) };
    };
    auto one = lanesOf (first), two = lanesOf (second);
    const auto run = [] (Lanes& l, Vec input) noexcept {
        auto& f = l.filter;
        Vec yHP, yBP, yLP;
        tickAll (f.s1, f.s2, f.g, f.gR2, f.h, input, yHP, yBP, yLP);
        return CascadeLanes::choose (l.high, yHP, CascadeLanes::choose (l.band, yBP, yLP));
    };

    auto* left = block.getChannelPointer (0);
    // In mono this is the same pointer as left, and both lanes write the same value.
    auto* right = block.getChannelPointer ((size_t) numChannels - 1);
    const auto numSamples = (int) block.getNumSamples();
    for (int i = 0; i < numSamples; ++i)
    {
        const auto y = run (two, run (one, Vec { left[i], right[i] }));
        left[i] = y[0];
        right[i] = y[1];
    }

    for (auto [filter, lanes] : { std::pair (&first, &one), std::pair (&second, &two) })
    {
        filter->storePairLanes (lanes->filter, 0, numChannels);
        filter->snapToZero();
    }
}

// Expects a cutoff below half the sample rate and a resonance above zero. At a quarter of the rate
// with resonance 0.5, g is 1 and R2 is 2, so h is 1 / (1 + 2 + 1) = 0.25 and gR2 is 3.
void TptFilter::update() noexcept
{
    coeffs.g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoffFrequency / sampleRate));
    R2 = static_cast<float> (1.0 / resonance);
    coeffs.h = static_cast<float> (1.0 / (1.0 + R2 * coeffs.g + coeffs.g * coeffs.g));
    coeffs.gR2 = coeffs.g + R2;
}
