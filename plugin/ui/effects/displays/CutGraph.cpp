/*
 * Draws the combined response of a low cut and a high cut and turns drags on their two handles
 * into rack edits. Values come in through setCuts, which recomputes the magnitudes that paint
 * draws. A drag does not touch the stored cuts: dragTo edits a copy of the section's working rack
 * and hands it back through pushRackLive. mouseDown opens a gesture on the section and mouseUp
 * closes it, with activeHandle marking the time between.
 */
#include "plugin/ui/effects/displays/CutGraph.h"

#include "plugin/ui/effects/displays/EffectResponse.h"
#include "plugin/ui/effects/displays/DisplayCursor.h"
#include "plugin/ui/effects/rack/EffectsRackSection.h"

#include <cmath>

namespace
{
using CurveGeometry::Scale;
} // namespace

// The member pointers choose which rack fields this graph edits, so one class serves both effects.
CutGraph::Texts CutGraph::delayTexts()
{
    return { &Model::EffectsRack::DelayLowCutHz, &Model::EffectsRack::DelayHighCutHz, "Delay Low Cut: ", "Delay High Cut: ",
             "Delay low cut and high cut: drag a handle to shape the echoes", "rackDelayCutGraph", 150.0f };
}

CutGraph::Texts CutGraph::reverbTexts()
{
    return { &Model::EffectsRack::ReverbLowCutHz, &Model::EffectsRack::ReverbHighCutHz, "Reverb Low Cut: ", "Reverb High Cut: ",
             "Reverb low cut and high cut: drag a handle to shape the wet path", "rackReverbCutGraph", 300.0f };
}

// The texts are copied, so a temporary from delayTexts or reverbTexts may be passed. Computing
// here gives the first paint a real curve even if setCuts has not run; the zero-filled array would
// draw along the bottom.
CutGraph::CutGraph (EffectsRackSection& owner, const Texts& graphTexts)
    : section (owner), texts (graphTexts), lowCutHz (graphTexts.initialLowCutHz)
{
    setComponentID (texts.componentId);
    recompute();
}

bool CutGraph::setCuts (float newLow, float newHigh, double newRate)
{
    // Exact comparison: a NaN never equals itself, so it counts as a change on each call.
    if (newLow == lowCutHz && newHigh == highCutHz && newRate == sampleRate)
        return false;
    lowCutHz = newLow;
    highCutHz = newHigh;
    sampleRate = newRate;
    recompute();
    repaint();
    return true;
}

void CutGraph::recompute()
{
    for (int i = 0; i < CurveGeometry::numPoints; ++i)
        magnitudes[(size_t) i] = EffectResponse::cutMagnitude (lowCutHz, highCutHz, CurveGeometry::pointFrequency (i), sampleRate);
}

void CutGraph::resized() { recompute(); }

float CutGraph::handleX (Handle handle) const
{
    return CurveGeometry::xForFrequency (handle == high ? highCutHz : lowCutHz, CurveGeometry::innerWidth (getWidth()));
}

void CutGraph::paint (juce::Graphics& g)
{
    const auto w = CurveGeometry::innerWidth (getWidth()), h = CurveGeometry::innerHeight (getHeight());
    CurveGeometry::paintBackground (g, w, h);
    CurveGeometry::paintResponse (g, magnitudes, Scale::cut, w, h);

    for (const auto handle : { low, high })
    {
        const auto x = handleX (handle);
        const auto at = handle == high ? highCutHz : lowCutHz;
        // The dot uses the unlimited response at the handle's own frequency, while the curve holds
        // both cuts below 0.45 of the rate. With the other cut far away, the dot of a cut that is
        // in effect sits near -3 dB.
        const auto level = CurveGeometry::yForMagnitude (EffectResponse::cutMagnitudeUnlimited (lowCutHz, highCutHz, at, sampleRate), Scale::cut, h);
        g.setColour (juce::Colour (0x59FEC67D));
        g.fillRect (x - 0.75f, 1.0f, 1.5f, h);
        g.setColour (juce::Colour (0xFFFEC67D));
        g.fillEllipse (x - 4.0f, level - 4.0f, 8.0f, 8.0f);
    }
}

bool CutGraph::isHit (float x) const
{
    // Only x is tested, because a handle is a line over the full height.
    return std::abs (x - handleX (low)) <= hitDistance || std::abs (x - handleX (high)) <= hitDistance;
}

void CutGraph::mouseMove (const juce::MouseEvent& e)
{
    showDisplayCursor (*this, isHit (e.position.x) ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void CutGraph::mouseDown (const juce::MouseEvent& e)
{
    const auto x = e.position.x;
    const auto lowX = handleX (low), highX = handleX (high);
    const auto dl = std::abs (x - lowX), dh = std::abs (x - highX);
    // Within reach the nearer handle wins, and low wins a tie. Out of reach, the midpoint decides:
    // with handles at 50 and 150, a press at 90 takes low and one at 100 takes high.
    if (dl <= hitDistance && dl <= dh)
        activeHandle = low;
    else if (dh <= hitDistance)
        activeHandle = high;
    else
        activeHandle = x < (lowX + highX) / 2.0f ? low : high;

    showDisplayCursor (*this, juce::MouseCursor::DraggingHandCursor);
    // The gesture has to be open before dragTo pushes its first live change, since the press
    // itself already moves the handle.
    section.beginGesture();
    dragTo (x);
}

void CutGraph::mouseDrag (const juce::MouseEvent& e) { dragTo (e.position.x); }

void CutGraph::dragTo (float x)
{
    // A NaN would pass through the clamps below and end up in the rack.
    if (activeHandle == none || ! std::isfinite (x))
        return;
    const auto f = (float) CurveGeometry::frequencyForX (x, CurveGeometry::innerWidth (getWidth()));
    auto rack = section.getWorkingRack();
    juce::String text;
    if (activeHandle == low)
    {
        // The two ranges meet at 1500 Hz, so dragging cannot move the low cut above 1500 Hz or the
        // high cut below it.
        const auto cut = juce::jlimit (20.0f, 1500.0f, f);
        rack.*(texts.lowField) = cut;
        text = texts.lowLabel + juce::String ((int) std::trunc (cut)) + " Hz";
    }
    else
    {
        const auto cut = juce::jlimit (1500.0f, 20000.0f, f);
        rack.*(texts.highField) = cut;
        text = texts.highLabel + juce::String (cut / 1000.0f, 1) + " kHz";
    }
    section.showInfo (text);
    section.pushRackLive (rack);
    section.updateGraphs();
}

void CutGraph::mouseUp (const juce::MouseEvent& e)
{
    // Comes before the early return, so a release without an active handle still replaces the
    // dragging hand.
    showDisplayCursor (*this, isHit (e.position.x) ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    if (activeHandle == none)
        return;
    activeHandle = none;
    section.endGesture (false);
}

void CutGraph::mouseEnter (const juce::MouseEvent&) { section.showInfo (texts.hoverText); }

void CutGraph::mouseExit (const juce::MouseEvent&) { section.clearInfo(); }
