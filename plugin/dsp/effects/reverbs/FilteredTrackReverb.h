/*
 * Owns a reverb and two filters, prepares and resets them together, and lets callers read the
 * reverb and both coefficient sets without changing them.
 */
#pragma once

#include "plugin/dsp/effects/reverbs/TrackReverb.h"

// The track reverb with a high-pass and a low-pass prepared for its feed.
class FilteredTrackReverb
{
public:
    using Filter = juce::dsp::IIR::Filter<float>;
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    using FilterSet = juce::dsp::ProcessorDuplicator<Filter, Coefficients>;

    FilteredTrackReverb();

    void prepare (double sampleRate, int blockSize, int numChannels);
    void updateParameters() { reverb.updateParameters(); }
    void reset();

    const TrackReverb& getReverb() const noexcept { return reverb; }
    const Coefficients& highPassCoefficients() const noexcept { return *highPass.state; }
    const Coefficients& lowPassCoefficients() const noexcept { return *lowPass.state; }

private:
    void computeCoefficients() noexcept;

    TrackReverb reverb;
    // Each duplicator runs one mono filter per channel, all of them sharing the coefficient set in
    // its state.
    FilterSet highPass, lowPass;
    float highPassHz = 100.0f;
    float lowPassHz = 6000.0f;
};
