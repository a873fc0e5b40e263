/*
 * Shared behaviour of the chop column's painted buttons: paintButton reports a hover change, fills
 * the rounded face, then lets the subclass draw its glyph in the box that glyphBox computes.
 */
#include "plugin/ui/screen/controls/ChopGlyphButton.h"

ChopGlyphButton::ChopGlyphButton (const juce::String& name, juce::Colour backgroundColour)
    : juce::Button (name), background (backgroundColour)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

ChopGlyphButton::~ChopGlyphButton() = default;

void ChopGlyphButton::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ChopGlyphButton::mouseExit (const juce::MouseEvent& e) { juce::Button::mouseExit (e); }

void ChopGlyphButton::setBackgroundColour (juce::Colour colour)
{
    if (colour == background)
        return;
    background = colour;
    repaint();
}

juce::Rectangle<float> ChopGlyphButton::glyphBox (int width, int height) noexcept
{
    const auto w = (float) juce::jmax (width - 2, 0), h = (float) juce::jmax (height - 2, 0);
    // The margins are equal on opposite sides (0.14 + 0.72 + 0.14 = 1), so the box is centred: a
    // 52 by 27 button gives x 8, y 7.5, width 36, height 12.
    return { 1.0f + 0.14f * w, 1.0f + 0.26f * h, juce::jmax (0.72f * w, 0.0f), juce::jmax (0.48f * h, 0.0f) };
}

void ChopGlyphButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    // Runs before the face is filled, so a colour the callback sets through setBackgroundColour
    // already shows in this paint.
    if (highlighted != lastHighlighted)
    {
        lastHighlighted = highlighted;
        if (onHoverChanged)
            onHoverChanged (highlighted);
    }
    const auto w = (float) juce::jmax (getWidth() - 2, 0), h = (float) juce::jmax (getHeight() - 2, 0);
    g.setColour (background);
    g.fillRoundedRectangle (1.0f, 1.0f, w, h, 3.0f);
    paintGlyph (g, glyphBox (getWidth(), getHeight()));
}
