#pragma once

#include "plugin/ui/effects/displays/CurveGeometry.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The filter effect's response on the cut scale; drawing only.
class FilterCurveDisplay : public juce::Component
{
public:
    FilterCurveDisplay();

    // Stores the values and repaints only when one changed; returns whether one did.
    bool setParameters (int mode, float cutoffHz, float q, double sampleRate);

    // The magnitude drawn at sample point i (CurveGeometry::pointFrequency (i)).
    double magnitudeAt (int i) const { return magnitudes[(size_t) juce::jlimit (0, CurveGeometry::numPoints - 1, i)]; }

    void paint (juce::Graphics&) override;

private:
    void recompute();

    int mode = 0;
    float cutoffHz = 2000.0f, q = 0.707f;
    double sampleRate = 44100.0;
    CurveGeometry::Magnitudes magnitudes {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterCurveDisplay)
};
