#pragma once

#include "plugin/dsp/effects/modulation/DepthLfo.h"

#include <juce_dsp/juce_dsp.h>

// Sweeps the first two channels across the stereo field with an equal-power pan law; leaves a
// mono signal alone.
class AutoPanUnit : public DepthLfo
{
public:
    void process (const juce::dsp::AudioBlock<float>& block, float rateHz) noexcept;
};
