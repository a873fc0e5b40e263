/*
 * Draws the filter effect's response: setParameters stores the settings and recomputes the
 * magnitudes, and paint only turns them into a path.
 */
#include "plugin/ui/effects/displays/FilterCurveDisplay.h"

#include "plugin/ui/effects/displays/EffectResponse.h"

FilterCurveDisplay::FilterCurveDisplay()
{
    // Lets clicks through to whatever lies behind, for this component and its children.
    setInterceptsMouseClicks (false, false);
    recompute();
}

bool FilterCurveDisplay::setParameters (int newMode, float newCutoff, float newQ, double newRate)
{
    // Compared bit for bit through ==, so a NaN always counts as a change and is redrawn safely.
    if (newMode == mode && newCutoff == cutoffHz && newQ == q && newRate == sampleRate)
        return false;
    mode = newMode;
    cutoffHz = newCutoff;
    q = newQ;
    sampleRate = newRate;
    recompute();
    repaint();
    return true;
}

// Must run after any change to the four settings, since paint reads the stored magnitudes and does
// not check them.
void FilterCurveDisplay::recompute()
{
    for (int i = 0; i < CurveGeometry::numPoints; ++i)
        magnitudes[(size_t) i] = EffectResponse::filterMagnitude (mode, cutoffHz, q, CurveGeometry::pointFrequency (i), sampleRate);
}

void FilterCurveDisplay::paint (juce::Graphics& g)
{
    const auto w = CurveGeometry::innerWidth (getWidth()), h = CurveGeometry::innerHeight (getHeight());
    CurveGeometry::paintBackground (g, w, h);
    CurveGeometry::paintResponse (g, magnitudes, CurveGeometry::Scale::cut, w, h);
}
