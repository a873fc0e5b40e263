/*
 * Maps frequencies and levels to pixels, maps x back to a frequency, and paints the frame and
 * response that the curve displays build on. Callers pass inner sizes, and the mappings to pixels
 * add 1 to step over the frame, so x runs from 1 to w + 1 and y from 1 to h + 1. Nothing is stored
 * here: a result depends on the arguments alone.
 */
#include "plugin/ui/effects/displays/CurveGeometry.h"

#include <algorithm>
#include <cmath>

namespace CurveGeometry
{
float innerWidth (int componentWidth) noexcept { return (float) std::max (componentWidth - 2, 0); }
float innerHeight (int componentHeight) noexcept { return (float) std::max (componentHeight - 2, 0); }

float xForFrequency (double hz, float w) noexcept
{
    // The axis spans a ratio of 1000, so 20 Hz gives 0, 200 Hz a third and 20 kHz 1. Testing hz >
    // 0 first sends zero, negative and NaN input to the left edge.
    const auto position = hz > 0.0 ? std::log (hz / lowestHz) / std::log (1000.0) : 0.0;
    return 1.0f + w * (float) std::clamp (position, 0.0, 1.0);
}

double frequencyForX (float x, float w) noexcept
{
    // The divisor is at least 1, so a component with no inner width gives a frequency instead of 0
    // / 0.
    const auto position = std::clamp ((double) (x - 1.0f) / std::max ((double) w, 1.0), 0.0, 1.0);
    return lowestHz * std::pow (1000.0, position);
}

double pointFrequency (int i) noexcept { return lowestHz * std::pow (1000.0, (double) i / (numPoints - 1)); }

// Even steps in x match pointFrequency's even steps in log frequency, so this agrees with
// xForFrequency for the same point, without a logarithm.
float pointX (int i, float w) noexcept { return 1.0f + (float) i * w / (float) (numPoints - 1); }

double bottomDb (Scale scale) noexcept { return scale == Scale::cut ? -24.0 : -18.0; }

static double topDb (Scale scale) noexcept { return scale == Scale::cut ? 12.0 : 18.0; }

float yForDb (double db, Scale scale, float h) noexcept
{
    const auto bottom = bottomDb (scale), top = topDb (scale);
    // std::clamp would hand a NaN straight through to the path, so NaN is drawn at the bottom
    // instead.
    const auto clamped = std::isnan (db) ? bottom : std::clamp (db, bottom, top);
    return (float) (1.0 - (clamped - bottom) / (top - bottom)) * h + 1.0f;
}

float yForMagnitude (double magnitude, Scale scale, float h) noexcept
{
    const auto db = magnitude > 0.0 ? std::max (20.0 * std::log10 (magnitude), bottomDb (scale)) : bottomDb (scale);
    return yForDb (db, scale, h);
}

float zeroDbLineY (Scale scale, float h) noexcept
{
    // Same place as yForDb (0), cut to a whole pixel so that the 1 px line fills one row: h = 100
    // gives 34 on the cut scale and 51 on the EQ scale.
    return std::trunc (scale == Scale::cut ? h / 3.0f + 1.0f : h / 2.0f + 1.0f);
}

double usableSampleRate (double sampleRate) noexcept { return sampleRate > 0.0 ? sampleRate : 44100.0; }

void paintBackground (juce::Graphics& g, float w, float h)
{
    const juce::Rectangle<float> frame (1.0f, 1.0f, w, h);
    g.setColour (juce::Colour (0xFF14110E));
    g.fillRoundedRectangle (frame, 4.0f);
    g.setColour (juce::Colour (0xFF39352E));
    g.drawRoundedRectangle (frame, 4.0f, 1.0f);
}

void paintResponse (juce::Graphics& g, const Magnitudes& magnitudes, Scale scale, float w, float h)
{
    juce::Path curve;
    for (int i = 0; i < numPoints; ++i)
    {
        const juce::Point<float> p (pointX (i, w), yForMagnitude (magnitudes[(size_t) i], scale, h));
        i == 0 ? curve.startNewSubPath (p) : curve.lineTo (p);
    }
    // The fill closes a copy along the bottom edge; closing the curve itself would stroke that
    // edge too.
    auto fill = curve;
    fill.lineTo (1.0f + w, 1.0f + h);
    fill.lineTo (1.0f, 1.0f + h);
    fill.closeSubPath();
    g.setColour (juce::Colour (0x26EADFD2));
    g.fillPath (fill);
    g.setColour (juce::Colour (0xFFEADFD2));
    g.strokePath (curve, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    if (w > 0.0f)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1F));
        g.fillRect (1.0f, zeroDbLineY (scale, h), w, 1.0f);
    }
}
} // namespace CurveGeometry
