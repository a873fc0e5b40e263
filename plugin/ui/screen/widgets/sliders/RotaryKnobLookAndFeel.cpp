/*
 * Draws a rotary slider in three layers: the full track, the value arc over it and a pointer on
 * top. The three public flags are read on each draw, so whoever changes one must repaint the
 * slider.
 */
#include "plugin/ui/screen/widgets/sliders/RotaryKnobLookAndFeel.h"
#include "plugin/ui/screen/widgets/WidgetColours.h"

#include <cmath>

float RotaryKnobLookAndFeel::originAngle (juce::Slider& slider, float a0, float a1) const
{
    if (! bipolar)
        return a0;
    // Zero is placed through the slider's own mapping, skew included: a linear range of -10 to 30
    // gives 0.25, a quarter of the way from a0 to a1.
    const auto q = static_cast<float> (slider.valueToProportionOfLength (0.0));
    return a0 + q * (a1 - a0);
}

void RotaryKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float p, float a0,
                                              float a1, juce::Slider& slider)
{
    // A margin of 6 on each side keeps the 4-wide stroke inside the bounds; tiny sizes end at
    // zero, not below.
    const auto w = static_cast<float> (juce::jmax (0, width - 12));
    const auto h = static_cast<float> (juce::jmax (0, height - 12));
    const auto cx = static_cast<float> (x) + 6.0f + w * 0.5f;
    const auto cy = static_cast<float> (y) + 6.0f + h * 0.5f;
    const auto r = juce::jmin (w, h) * 0.5f;
    const auto t = dimmed ? 0.4f : 1.0f;
    const auto valueAngle = a0 + p * (a1 - a0);
    const auto origin = originAngle (slider, a0, a1);

    auto track = slider.findColour (juce::Slider::rotarySliderOutlineColourId);
    auto value = slider.findColour (juce::Slider::rotarySliderFillColourId);
    // Dimming wins over hovering.
    if (hovered && ! dimmed)
    {
        track = juce::Colour (0x4CF8CA96);
        value = juce::Colour (0xFFF8CA96);
    }
    track = withScaledAlpha (track, t);
    value = withScaledAlpha (value, t);

    const juce::PathStrokeType arcStroke (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    juce::Path trackArc;
    trackArc.addCentredArc (cx, cy, r, r, 0.0f, a0, a1, true);
    g.setColour (track);
    g.strokePath (trackArc, arcStroke);

    if (std::abs (valueAngle - origin) > 0.0f)
    {
        juce::Path valueArc;
        // A bipolar value below zero lies before the origin, so the two angles are put in order.
        valueArc.addCentredArc (cx, cy, r, r, 0.0f, juce::jmin (origin, valueAngle), juce::jmax (origin, valueAngle), true);
        g.setColour (value);
        g.strokePath (valueArc, arcStroke);
    }

    juce::Path pointer;
    // Angles run clockwise from the top, hence sine for x and minus cosine for y.
    pointer.startNewSubPath (cx + std::sin (valueAngle) * (r - 4.0f), cy - std::cos (valueAngle) * (r - 4.0f));
    pointer.lineTo (cx + std::sin (valueAngle) * 0.45f * r, cy - std::cos (valueAngle) * 0.45f * r);
    g.setColour (value);
    g.strokePath (pointer, juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
