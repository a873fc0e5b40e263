#pragma once

#include <juce_core/juce_core.h>

// Short labels that the diagnostics report prints for pattern rows and equaliser bands. Any index
// outside a table gives the empty text.
class PatternLabels
{
public:
    static juce::String drumRowLabel (int index);
    static juce::String metronomeRowLabel (int index);
    // "C" cut (0), "S" shelf (1), "B" any other shape.
    static juce::String eqBandShapeLabel (int shape);
    // Only a cut has a slope: "24" for slope setting 1, else "12".
    static juce::String eqBandSlopeLabel (int shape, int slope);
};
