#pragma once

#include "plugin/dsp/effects/filters/TptFilter.h"

#include <juce_dsp/juce_dsp.h>

// Tape drive: a normalised tanh curve, then a low-pass tone roll-off.
class TapeSaturationUnit
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept { tone.reset(); }
    void setToneCutoff (float hz) noexcept { tone.setCutoffFrequency (hz); }
    void process (const juce::dsp::AudioBlock<float>& block, float drive) noexcept;

private:
    TptFilter tone;
};
