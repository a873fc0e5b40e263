/*
 * Paints a header toggle's face and glyph, choosing the colours from isOn and hover, and reports
 * hover changes from its paint call. Changing isOn repaints nothing by itself, so whoever sets it
 * must also call repaint.
 */
#include "plugin/ui/waveform/chopedit/ChopEditGlyphButton.h"

#include "plugin/ui/waveform/chopedit/ChopGlyph.h"

ChopEditPanel::ChopEditGlyphButton::ChopEditGlyphButton (int glyphIndex, juce::Colour idle, juce::Colour activeFace,
                                                         juce::Colour idleGlyph, juce::Colour activeGlyph)
    : juce::Button ("glyph"),
      glyph (glyphIndex),
      idleColour (idle),
      activeColour (activeFace),
      idleGlyphColour (idleGlyph),
      activeGlyphColour (activeGlyph)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

ChopEditPanel::ChopEditGlyphButton::~ChopEditGlyphButton() { onHoverChanged = nullptr; }

juce::Rectangle<float> ChopEditPanel::ChopEditGlyphButton::glyphArea (int glyphIndex, int width, int height)
{
    const auto face = chopButtonFace (width, height);
    const auto w = face.getWidth(), h = face.getHeight();
    // k is the margin above and below as a share of the face height: on a face 38 x 20 the glyph
    // area is 13.6 high with 0.16 and 8.8 high with 0.28.
    const auto k = (glyphIndex == holdGlyph || glyphIndex == reverseGlyph || glyphIndex == settingsGlyph) ? 0.16f : 0.28f;
    return { 1.0f + 0.25f * w, 1.0f + k * h, 0.5f * w, juce::jmax (h - 2.0f * k * h, 0.0f) };
}

void ChopEditPanel::ChopEditGlyphButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    reportHoverChange (highlighted, lastHighlighted, onHoverChanged);

    // The on colour wins over hover, so a lit button's face stays the same under the mouse.
    g.setColour (isOn ? activeColour : (highlighted ? brightenForHover (idleColour) : idleColour));
    g.fillRoundedRectangle (chopButtonFace (getWidth(), getHeight()), 3.0f);
    drawChopGlyph (g, glyph, glyphArea (glyph, getWidth(), getHeight()), isOn ? activeGlyphColour : idleGlyphColour);
}
