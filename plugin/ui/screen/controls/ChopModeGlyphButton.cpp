/*
 * Draws a waveform with a marker whose place depends on the mode; setMode repaints only when the
 * mode really changes.
 */
#include "plugin/ui/screen/controls/ChopModeGlyphButton.h"

ChopModeGlyphButton::ChopModeGlyphButton (juce::Colour backgroundColour) : ChopGlyphButton ("chopMode", backgroundColour) {}

void ChopModeGlyphButton::setMode (int newMode)
{
    // Any value other than 1 counts as 0, so mode only ever holds 0 or 1.
    newMode = newMode == 1 ? 1 : 0;
    if (newMode == mode)
        return;
    mode = newMode;
    repaint();
}

void ChopModeGlyphButton::paintGlyph (juce::Graphics& g, juce::Rectangle<float> box)
{
    const auto x0 = box.getX(), y0 = box.getY(), bw = box.getWidth(), bh = box.getHeight();
    const auto half = bh / 2.0f, m = y0 + half;
    // Pairs of x, as a fraction of the box's width, and loudness, as a fraction of half its
    // height.
    static const float shape[][2] = { { 0.0f, 0.15f }, { 0.1f, 0.95f }, { 0.22f, 0.55f }, { 0.34f, 0.22f }, { 0.5f, 0.14f },
                                      { 0.66f, 0.2f }, { 0.78f, 0.6f }, { 0.9f, 1.0f }, { 1.0f, 0.2f } };
    juce::Path wave;
    wave.startNewSubPath (x0 + bw * shape[0][0], m - half * shape[0][1]);
    for (int i = 1; i < 9; ++i)
        wave.lineTo (x0 + bw * shape[i][0], m - half * shape[i][1]);
    // Walks back along the same points below the middle line, which makes the outline a closed
    // mirror image.
    for (int i = 8; i >= 0; --i)
        wave.lineTo (x0 + bw * shape[i][0], m + half * shape[i][1]);
    wave.closeSubPath();
    g.setColour (glyph.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (glyph.getAlpha() * 0.45f))));
    g.fillPath (wave);

    const auto x = x0 + bw * markerFraction (mode);
    // The marker is 0.3 of the box's width across and about 0.71 of that deep: a box 42 wide gives
    // 12.6 by 9.
    const auto tip = y0 + 0.3f * bw * 0.71428573f;
    juce::Path marker;
    marker.addTriangle (x - 0.15f * bw, y0, x + 0.15f * bw, y0, x, tip);
    g.setColour (glyph);
    g.fillPath (marker);
    juce::Path stem;
    stem.startNewSubPath (x, tip);
    stem.lineTo (x, y0 + bh);
    g.strokePath (stem, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
