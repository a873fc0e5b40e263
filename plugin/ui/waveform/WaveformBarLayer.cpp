/*
 * Base component for layers that show peaks as evenly spaced bars: it maps bar indices to pixels,
 * clip regions back to bars, and changes to repaints as small as the bars affected. repaintBars
 * and repaintAll first call barsInvalidated, so that a derived layer can drop what it holds for
 * those bars, and then repaintArea, which tells the observer and JUCE. For drawing, barsInClip
 * gives the bars a clip touches and paintBar fills one of them.
 */
#include "plugin/ui/waveform/WaveformBarLayer.h"

#include <algorithm>
#include <cmath>

WaveformBarLayer::WaveformBarLayer (WaveformPeakList p, int count, float width, float gap)
    : peaks (std::move (p)), barCount (std::max (count, 0)), barWidth (width), barGap (gap), barPitch (width + gap)
{
    setInterceptsMouseClicks (false, false);
    // JUCE's own cache keeps the valid area per region; it follows the display scale, so bars stay
    // crisp at every interface scale.
    setBufferedToImage (true);
}

void WaveformBarLayer::setPeaks (WaveformPeakList p, int count)
{
    peaks = std::move (p);
    barCount = std::max (count, 0);
    repaintAll();
}

juce::Rectangle<int> WaveformBarLayer::getBarRepaintArea (int bar) const noexcept
{
    const auto x = static_cast<float> (bar) * barPitch + WaveformGeometry::leftPad - 2.0f;
    return juce::Rectangle<float> (x, 0.0f, barWidth + 4.0f, static_cast<float> (getHeight())).getSmallestIntegerContainer();
}

void WaveformBarLayer::repaintBars (int first, int last)
{
    if (first < 0 && last < 0)
        return;
    // A pair with one negative index starts at bar 0: (-1, 5) repaints bars 0 to 5. The union of
    // the two end areas covers the bars between them.
    const auto lo = std::max (std::min (first, last), 0);
    const auto hi = std::max (first, last);
    barsInvalidated (lo, hi);
    repaintArea (getBarRepaintArea (lo).getUnion (getBarRepaintArea (hi)));
}

void WaveformBarLayer::repaintArea (juce::Rectangle<int> area)
{
    if (repaintObserver)
        repaintObserver (area);
    repaint (area);
}

void WaveformBarLayer::repaintAll()
{
    barsInvalidated (-1, -1);
    repaintArea (getLocalBounds());
}

int WaveformBarLayer::drawableBarCount() const noexcept
{
    const auto room = static_cast<float> (getWidth()) - WaveformGeometry::leftPad;
    if (room <= 0.0f || barPitch <= 0.0f)
        return 0;
    // Counts whole pitches, gap included: 100 px of room at a pitch of 3 holds 33 bars.
    return std::min (static_cast<int> (room / barPitch), barCount);
}

juce::Range<int> WaveformBarLayer::barsInClip (juce::Rectangle<int> clip) const noexcept
{
    const auto count = drawableBarCount();
    if (count <= 0 || barPitch <= 0.0f)
        return {};
    // Mirrors the 2 px margin of getBarRepaintArea, so a repaint of one bar finds that bar again.
    // The range end is exclusive, hence last + 1.
    const auto first = static_cast<int> (std::floor ((static_cast<float> (clip.getX()) - WaveformGeometry::leftPad - barWidth - 2.0f) / barPitch));
    const auto last = static_cast<int> (std::ceil ((static_cast<float> (clip.getRight()) - WaveformGeometry::leftPad + 2.0f) / barPitch));
    return { std::clamp (first, 0, count), std::clamp (last + 1, 0, count) };
}

bool WaveformBarLayer::barFill (int bar, const GradientStops& stops, float alpha, juce::Rectangle<float>& area,
                                juce::ColourGradient& gradient) const
{
    if (bar < 0 || static_cast<std::size_t> (bar) >= peaks.size())
        return false;
    const auto span = WaveformGeometry::barVerticalSpan (peaks[static_cast<std::size_t> (bar)], static_cast<float> (getHeight()));
    const auto x = static_cast<float> (bar) * barPitch + WaveformGeometry::leftPad;
    // The constructor sets the axis, from the start to the end of this bar's span, so a short bar
    // shows the full run of colours too; its two end colours are then cleared and replaced by the
    // stops.
    gradient = juce::ColourGradient (stops[0].second.withMultipliedAlpha (alpha), x, span.getStart(),
                                     stops[0].second.withMultipliedAlpha (alpha), x, span.getEnd(), false);
    gradient.clearColours();
    for (const auto& [position, colour] : stops)
        gradient.addColour (position, colour.withMultipliedAlpha (alpha));
    area = juce::Rectangle<float> (x, span.getStart(), barWidth, span.getLength());
    return true;
}

void WaveformBarLayer::paintBar (juce::Graphics& g, int bar, const GradientStops& stops, float alpha) const
{
    juce::Rectangle<float> area;
    juce::ColourGradient gradient;
    if (! barFill (bar, stops, alpha, area, gradient))
        return;
    g.setGradientFill (gradient);
    g.fillRect (area);
}
