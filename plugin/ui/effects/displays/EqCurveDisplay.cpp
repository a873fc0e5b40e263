/*
 * Draws the eight-band EQ response with a point for each band, and turns presses, drags and double
 * clicks into rack edits. setBands supplies the bands, the selection and the rate, and recomputes
 * the stored curve. A press selects the nearest band and opens a gesture, mouseDrag pushes an
 * edited copy of the working rack, and mouseUp closes the gesture. dragBand is -1 outside a drag,
 * which makes mouseDrag and mouseUp return early.
 */
#include "plugin/ui/effects/displays/EqCurveDisplay.h"

#include "plugin/ui/effects/controls/EffectValueText.h"
#include "plugin/ui/effects/displays/DisplayCursor.h"
#include "plugin/ui/effects/rack/EffectsRackSection.h"

#include <cmath>

namespace
{
using CurveGeometry::Scale;
const juce::Colour pointColour (0xFFFEC67D);
} // namespace

EqCurveDisplay::EqCurveDisplay (EffectsRackSection& owner) : section (owner)
{
    setComponentID ("rackEqCurve");
    recompute();
}

bool EqCurveDisplay::setBands (const EffectResponse::EqBands& newBands, int newSelected, double newRate)
{
    // The selection is compared too: it leaves the curve alone but changes which point is
    // highlighted.
    if (newBands == bands && newSelected == selectedBand && newRate == sampleRate)
        return false;
    bands = newBands;
    selectedBand = newSelected;
    sampleRate = newRate;
    recompute();
    repaint();
    return true;
}

void EqCurveDisplay::recompute()
{
    for (int i = 0; i < CurveGeometry::numPoints; ++i)
        magnitudes[(size_t) i] = EffectResponse::eqMagnitude (bands, CurveGeometry::pointFrequency (i), sampleRate);
}

void EqCurveDisplay::resized() { recompute(); }

juce::Point<float> EqCurveDisplay::bandPoint (int band) const
{
    const auto w = CurveGeometry::innerWidth (getWidth()), h = CurveGeometry::innerHeight (getHeight());
    const auto freq = bands.frequencies[(size_t) band];
    // Keeps points 6 px inside the edges so that their dots are not cut off: a band at 20 Hz maps
    // to x = 1 and is drawn at 6. The inner jmax keeps the upper limit from falling below the
    // lower one in a very narrow component.
    const auto x = juce::jlimit (6.0f, juce::jmax (6.0f, (float) getWidth() - 6.0f), CurveGeometry::xForFrequency (freq, w));
    const auto isEnd = band == 0 || band == 7;
    if (isEnd && bands.kindOf (band) == EffectResponse::cut)
    {
        // An end cut's point sits on the response of its single section.
        const auto fs = CurveGeometry::usableSampleRate (sampleRate);
        // Held to the same 0.49 of the rate as the filter design, so the point is read at the
        // cutoff in use: at 32000 Hz, a 20 kHz cut is read at 15680 Hz.
        const auto at = juce::jmin ((double) freq, 0.49 * fs);
        // The last argument counts a steep cut once, so its point can sit above the drawn curve.
        // The other active bands still multiply in and shift it.
        return { x, CurveGeometry::yForMagnitude (EffectResponse::eqMagnitude (bands, at, fs, true), Scale::eq, h) };
    }
    // Shelves and bells show their own gain, not the curve's height, so overlapping bands do not
    // move each other's points.
    return { x, CurveGeometry::yForDb (bands.gainsDb[(size_t) band], Scale::eq, h) };
}

int EqCurveDisplay::nearestBand (juce::Point<float> p) const
{
    int best = 0;
    auto bestDistance = std::numeric_limits<float>::max();
    for (int band = 0; band < 8; ++band)
    {
        const auto d = bandPoint (band).getDistanceFrom (p);
        // Strictly less, so the first band keeps a tie. For a position that is not finite no
        // comparison succeeds, and band 0 is returned.
        if (d < bestDistance)
        {
            bestDistance = d;
            best = band;
        }
    }
    return best;
}

juce::String EqCurveDisplay::bandName (int band) const
{
    static const char* const kinds[] = { "Cut", "Shelf", "Bell" };
    if (band == 0)
        return juce::String ("EQ Low ") + kinds[bands.kindOf (0)];
    if (band == 7)
        return juce::String ("EQ High ") + kinds[bands.kindOf (7)];
    return "EQ Band " + juce::String (band + 1);
}

void EqCurveDisplay::paint (juce::Graphics& g)
{
    const auto w = CurveGeometry::innerWidth (getWidth()), h = CurveGeometry::innerHeight (getHeight());
    CurveGeometry::paintBackground (g, w, h);
    CurveGeometry::paintResponse (g, magnitudes, Scale::eq, w, h);

    for (int band = 0; band < 8; ++band)
    {
        const auto p = bandPoint (band);
        g.setColour (pointColour);
        if (band == selectedBand)
        {
            g.setColour (juce::Colour (0x59FEC67D));
            g.fillRect (p.x - 0.75f, 1.0f, 1.5f, h);
            g.setColour (pointColour);
            g.fillEllipse (p.x - 4.5f, p.y - 4.5f, 9.0f, 9.0f);
        }
        else
        {
            g.fillEllipse (p.x - 3.0f, p.y - 3.0f, 6.0f, 6.0f);
        }
    }
}

void EqCurveDisplay::updateCursor (juce::Point<float> p)
{
    // hitRadius governs only the cursor; a press takes the nearest band at any distance.
    const auto hit = bandPoint (nearestBand (p)).getDistanceFrom (p) <= hitRadius;
    showDisplayCursor (*this, hit ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void EqCurveDisplay::mouseMove (const juce::MouseEvent& e) { updateCursor (e.position); }

void EqCurveDisplay::mouseDown (const juce::MouseEvent& e)
{
    // A press selects without moving the band; its values change once mouseDrag runs.
    dragBand = nearestBand (e.position);
    showDisplayCursor (*this, juce::MouseCursor::DraggingHandCursor);
    section.setSelectedEqBand (dragBand);
    section.beginGesture();
    section.refreshFromRack();
}

void EqCurveDisplay::mouseDrag (const juce::MouseEvent& e)
{
    if (dragBand < 0 || ! std::isfinite (e.position.x) || ! std::isfinite (e.position.y))
        return;
    const auto band = (size_t) dragBand;
    const auto w = CurveGeometry::innerWidth (getWidth()), h = CurveGeometry::innerHeight (getHeight());
    // The ranges of the six inner bands meet end to end, so dragging cannot make them cross: band
    // index 3 stays within 420 to 850 Hz. The end bands overlap them but meet each other at 1000
    // Hz.
    const auto f = (float) juce::jlimit ((double) lowestHz[band], (double) highestHz[band], CurveGeometry::frequencyForX (e.position.x, w));

    auto rack = section.getWorkingRack();
    rack.EqBandFreqHz[band] = f;
    auto text = bandName (dragBand) + ": " + formatEffectFrequency (f);
    if (bands.kindOf (dragBand) != EffectResponse::cut)
    {
        const auto position = juce::jlimit (0.0f, 1.0f, (e.position.y - 1.0f) / juce::jmax (h, 1.0f));
        // Inverts yForDb on the EQ scale, then limits the result to 15 dB either way: with h =
        // 100, y = 26 is a quarter of the way down and gives +9 dB, while the top edge gives +15
        // and not +18.
        const auto gain = juce::jlimit (-15.0f, 15.0f, 18.0f - 36.0f * position);
        rack.EqBandGainDb[band] = gain;
        text << ", " << (gain >= 0.0f ? "+" : "") << juce::String (gain, 1) << " dB";
    }
    section.showInfo (text);
    section.pushRackLive (rack);
    section.syncKnobValues();
    section.updateGraphs();
}

void EqCurveDisplay::mouseUp (const juce::MouseEvent& e)
{
    updateCursor (e.position);
    if (dragBand < 0)
        return;
    dragBand = -1;
    section.endGesture (false);
}

void EqCurveDisplay::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Makes a following mouseDrag or mouseUp do nothing.
    dragBand = -1;
    const auto band = nearestBand (e.position);
    auto rack = section.getWorkingRack();
    const auto isEnd = band == 0 || band == 7;
    // A cut has no gain to reset, so it goes to the frequency where isActive reports it off. Other
    // bands return to 0 dB and keep their frequency.
    if (isEnd && bands.kindOf (band) == EffectResponse::cut)
        rack.EqBandFreqHz[(size_t) band] = band == 0 ? 20.0f : 20000.0f;
    else
        rack.EqBandGainDb[(size_t) band] = 0.0f;
    // A band that is already reset leaves the rack equal, and nothing is committed.
    if (EffectsRackSection::sameRackSettings (rack, section.getWorkingRack()))
        return;
    section.commitRackEdit (rack, EffectsRackSection::gestureUndoName);
    section.refreshFromRack();
}

void EqCurveDisplay::mouseEnter (const juce::MouseEvent&)
{
    section.showInfo ("EQ: click a point to select it, drag to shape the band (the end points switch between cut, shelf, and bell)");
}

void EqCurveDisplay::mouseExit (const juce::MouseEvent&) { section.clearInfo(); }
