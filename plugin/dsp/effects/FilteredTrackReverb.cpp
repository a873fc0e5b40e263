/*
 * Sets up a reverb with a second-order high-pass and low-pass whose coefficients follow the
 * prepared sample rate. Both filters start with all-zero numerators, which output silence, so
 * prepare has to run before either passes sound. Resetting clears the three stages and leaves the
 * coefficients as they are.
 */
#include "plugin/dsp/effects/FilteredTrackReverb.h"

#include <algorithm>
#include <cmath>

namespace
{
juce::dsp::IIR::Coefficients<float>::Ptr makeZeroCoefficients()
{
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
    // Has to follow reverb.prepare, because the sample rate is read back from reverb.
    computeCoefficients();
}

void FilteredTrackReverb::computeCoefficients()
{
    const auto fs = (double) reverb.getSampleRate();
    const auto root2 = std::sqrt (2.0);

    // Butterworth response by the bilinear transform; tan pre-warps the cutoff. With the cutoff at
    // fs / 4, k is 1, ch about 0.293, a1 is 0 and a2 about 0.172.
    const auto k = std::tan (juce::MathConstants<double>::pi * highPassHz / fs);
    const auto ch = 1.0 / (1.0 + root2 * k + k * k);
    *highPass.state = juce::dsp::IIR::Coefficients<float> ((float) ch, (float) (-2.0 * ch), (float) ch, 1.0f,
                                                           (float) (2.0 * ch * (k * k - 1.0)),
                                                           (float) (ch * (1.0 - root2 * k + k * k)));

    // The reciprocal tangent gives the mirrored form, with unity gain at DC instead of at Nyquist.
    const auto n = 1.0 / std::tan (juce::MathConstants<double>::pi * lowPassHz / fs);
    const auto cl = 1.0 / (1.0 + root2 * n + n * n);
    *lowPass.state = juce::dsp::IIR::Coefficients<float> ((float) cl, (float) (2.0 * cl), (float) cl, 1.0f,
                                                          (float) (2.0 * cl * (1.0 - n * n)),
                                                          (float) (cl * (1.0 - root2 * n + n * n)));
}

void FilteredTrackReverb::reset()
{
    reverb.reset();
    highPass.reset();
    lowPass.reset();
}
