/*
 * Prepares a reverb together with a second-order high-pass and low-pass tuned to its sample rate.
 * The coefficient sets are created once in the constructor; each prepare then overwrites their
 * numbers in place, after the reverb has been prepared, because the rate is read back from it.
 */
#include "plugin/dsp/effects/reverbs/FilteredTrackReverb.h"

#include <algorithm>
#include <cmath>

namespace
{
juce::dsp::IIR::Coefficients<float>::Ptr makeZeroCoefficients()
{
    // The fourth argument is a0, which is divided out, leaving the five stored values that
    // storeSection overwrites.
    return new juce::dsp::IIR::Coefficients<float> (0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
}
} // namespace

FilteredTrackReverb::FilteredTrackReverb()
{
    highPass.state = makeZeroCoefficients();
    lowPass.state = makeZeroCoefficients();
}

void FilteredTrackReverb::prepare (double newSampleRate, int blockSize, int numChannels)
{
    reverb.prepare (newSampleRate, blockSize, numChannels);
    const juce::dsp::ProcessSpec spec { newSampleRate, (juce::uint32) std::max (1, blockSize),
                                        (juce::uint32) std::max (1, numChannels) };
    highPass.prepare (spec);
    lowPass.prepare (spec);
    computeCoefficients();
}

namespace
{
// Writes a normalised section into the shared set in place: assigning a new set would allocate,
// and the engine prepares these units on the audio thread.
void storeSection (juce::dsp::IIR::Coefficients<float>& target, double b0, double b1, double b2, double a1, double a2) noexcept
{
    auto* c = target.getRawCoefficients();
    c[0] = (float) b0;
    c[1] = (float) b1;
    c[2] = (float) b2;
    c[3] = (float) a1;
    c[4] = (float) a2;
}
} // namespace

void FilteredTrackReverb::computeCoefficients() noexcept
{
    const auto fs = (double) reverb.getSampleRate();
    const auto root2 = std::sqrt (2.0);

    // Butterworth high-pass by the bilinear transform: the numerator sums to zero, so DC is
    // removed, and the gain at Nyquist is 1.
    const auto k = std::tan (juce::MathConstants<double>::pi * highPassHz / fs);
    const auto ch = 1.0 / (1.0 + root2 * k + k * k);
    storeSection (*highPass.state, ch, -2.0 * ch, ch, 2.0 * ch * (k * k - 1.0), ch * (1.0 - root2 * k + k * k));

    // The low-pass uses the reciprocal of the tangent, which gives a gain of 1 at DC and none at
    // Nyquist.
    const auto n = 1.0 / std::tan (juce::MathConstants<double>::pi * lowPassHz / fs);
    const auto cl = 1.0 / (1.0 + root2 * n + n * n);
    storeSection (*lowPass.state, cl, 2.0 * cl, cl, 2.0 * cl * (1.0 - n * n), cl * (1.0 - root2 * n + n * n));
}

void FilteredTrackReverb::reset()
{
    reverb.reset();
    highPass.reset();
    lowPass.reset();
}
