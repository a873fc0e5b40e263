#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// Button faces built as drawings.

// A rounded rectangle with an optional inset border and an optional icon, centred horizontally;
// vertically centred, or, when targetY > 0, placed so that the icon's own y coordinate anchorY
// lands on targetY.
std::unique_ptr<juce::DrawableComposite> makeCloseGlyph (float width, float height, float cornerRadius, juce::Colour fill,
                                                         juce::Colour border, float borderWidth, const juce::Drawable* icon,
                                                         float anchorY, float targetY);
std::unique_ptr<juce::DrawableComposite> makeAlertCloseGlyph();
std::unique_ptr<juce::DrawableComposite> makeAlertCloseGlyphOver();

// The hover shade of a colour: bright colours darken by a sixth, others move a sixth towards white.
juce::Colour hoverTint (juce::Colour);
