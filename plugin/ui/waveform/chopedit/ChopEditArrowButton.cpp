/*
 * Draws a step button's rounded face and white triangle, and reports hover changes from its paint
 * call. The triangle's corners come from a static function of size and direction alone, so they
 * can be worked out without a button.
 */
#include "plugin/ui/waveform/chopedit/ChopEditArrowButton.h"

#include "plugin/ui/waveform/chopedit/ChopGlyph.h"

ChopEditPanel::ChopEditArrowButton::ChopEditArrowButton (bool up, juce::Colour colour)
    : juce::Button (up ? "up" : "down"), pointsUp (up), arrowColour (colour)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

ChopEditPanel::ChopEditArrowButton::~ChopEditArrowButton() { onHoverChanged = nullptr; }

// Scales a and b with the face width: a face 13 wide and 20 high gives a centre of (7.5, 11), a =
// 4.03 and b = 2.48, so the up arrow's tip sits at y 8.52.
std::array<juce::Point<float>, 3> ChopEditPanel::ChopEditArrowButton::arrowPoints (int width, int height, bool up)
{
    const auto face = chopButtonFace (width, height);
    const auto cx = face.getWidth() / 2.0f + 1.0f, cy = face.getHeight() / 2.0f + 1.0f;
    // Both half sizes follow the width, so the arrow keeps its shape in a tall button.
    const auto a = 0.31f * face.getWidth();
    const auto b = 0.62f * 8.0f / 13.0f * 0.5f * face.getWidth();
    if (up)
        return { { { cx, cy - b }, { cx + a, cy + b }, { cx - a, cy + b } } };
    return { { { cx - a, cy - b }, { cx + a, cy - b }, { cx, cy + b } } };
}

void ChopEditPanel::ChopEditArrowButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    reportHoverChange (highlighted, lastHighlighted, onHoverChanged);

    // The cast picks the 0 to 255 overload of withAlpha over the 0 to 1 one; 0x26 is about 15
    // percent.
    g.setColour (highlighted ? arrowColour : arrowColour.withAlpha (static_cast<juce::uint8> (0x26)));
    g.fillRoundedRectangle (chopButtonFace (getWidth(), getHeight()), 2.0f);

    const auto p = arrowPoints (getWidth(), getHeight(), pointsUp);
    juce::Path arrow;
    arrow.addTriangle (p[0], p[1], p[2]);
    g.setColour (juce::Colour (0xFFFFFFFF).withAlpha (highlighted ? 1.0f : 0.85f));
    g.fillPath (arrow);
}
