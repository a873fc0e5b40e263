#pragma once

#include "plugin/dsp/effects/modulation/DepthLfo.h"

#include <juce_dsp/juce_dsp.h>

// Rhythmic volume pulsing: gain 1 at phase 0 down to 1 - depth at phase 0.5.
class TremoloUnit : public DepthLfo
{
public:
    void process (const juce::dsp::AudioBlock<float>& block, float rateHz) noexcept;
};
