/*
 * Draws a square outline as the glyph of a chop button; the base class paints the face and hands
 * over the box.
 */
#include "plugin/ui/screen/controls/ChopFrameGlyphButton.h"

ChopFrameGlyphButton::ChopFrameGlyphButton (juce::Colour backgroundColour) : ChopGlyphButton ("chopFrame", backgroundColour) {}

void ChopFrameGlyphButton::paintGlyph (juce::Graphics& g, juce::Rectangle<float> box)
{
    const auto side = box.getHeight();
    // The side is the box's height, so a box 36 wide and 12 high leaves 12 free on each side.
    const auto left = box.getCentreX() - side / 2.0f, top = box.getY();
    g.setColour (glyph);
    g.drawLine (left, top, left + side, top, 1.0f);
    g.drawLine (left, top + side, left + side, top + side, 1.0f);
    g.drawLine (left, top, left, top + side, 1.0f);
    g.drawLine (left + side, top, left + side, top + side, 1.0f);
}
