#include "plugin/ui/screen/widgets/buttons/KorvoControlButton.h"

#include "plugin/ui/screen/widgets/EmbeddedFonts.h"
#include "plugin/ui/screen/widgets/WidgetColours.h"

KorvoControlButton::KorvoControlButton (const juce::String& buttonText, juce::Colour accentColour)
    : juce::Button (buttonText), text (buttonText), accent (accentColour)
{
    setSize (60, 22);
}

KorvoControlButton::~KorvoControlButton() = default;

void KorvoControlButton::setTextKerning (float kerning)
{
    if (kerning == textKerning)
        return;
    textKerning = kerning;
    repaint();
}

void KorvoControlButton::setActive (bool shouldBeActive)
{
    if (active == shouldBeActive)
        return;
    active = shouldBeActive;
    repaint();
}

void KorvoControlButton::setSegmentPosition (Segment newSegment)
{
    if (segment == newSegment)
        return;
    segment = newSegment;
    repaint();
}

void KorvoControlButton::setCornerRadius (float radius)
{
    if (cornerRadius == radius)
        return;
    cornerRadius = radius;
    repaint();
}

void KorvoControlButton::setText (const juce::String& newText)
{
    if (text == newText)
        return;
    text = newText;
    repaint();
}

void KorvoControlButton::setCustomColours (juce::Colour background, juce::Colour activeBackground, juce::Colour textCol,
                                           juce::Colour activeText)
{
    customBackground = background;
    customActiveBackground = activeBackground;
    customText = textCol;
    customActiveText = activeText;
    customColours = true;
    repaint();
}

void KorvoControlButton::disablePressedHighlight()
{
    if (! pressedHighlight)
        return;
    pressedHighlight = false;
    repaint();
}

void KorvoControlButton::setHoverColour (juce::Colour colour)
{
    hoverColour = colour;
    customHover = true;
}

juce::Rectangle<float> KorvoControlButton::faceBounds (int width, int height, Segment position)
{
    const auto trim = juce::jmin (1, height / 2);
    const auto y = static_cast<float> (trim);
    const auto h = static_cast<float> (juce::jmax (0, height - 2 * trim));
    const auto w = static_cast<float> (width);
    switch (position)
    {
        case Segment::left:   return { 1.0f, y, juce::jmax (0.0f, w - 1.0f), h };
        case Segment::middle: return { 0.0f, y, w, h };
        case Segment::right:  return { 0.0f, y, juce::jmax (0.0f, w - 1.0f), h };
        case Segment::single:
        default:              return { 1.0f, y, juce::jmax (0.0f, w - 2.0f), h };
    }
}

float KorvoControlButton::cornerSize (juce::Rectangle<float> face, float radius)
{
    return juce::jmin (radius, juce::jmin (face.getWidth(), face.getHeight()) * 0.5f);
}

juce::Colour KorvoControlButton::brighten (juce::Colour colour)
{
    const auto lift = [] (juce::uint8 c) { return static_cast<juce::uint8> (255.0 - (255.0 - c) * 25.0 / 27.0); };
    return juce::Colour (lift (colour.getRed()), lift (colour.getGreen()), lift (colour.getBlue()), colour.getAlpha());
}

void KorvoControlButton::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void KorvoControlButton::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void KorvoControlButton::mouseDown (const juce::MouseEvent& e)
{
    lastMouseModifiers = e.mods;
    juce::Button::mouseDown (e);
}

void KorvoControlButton::paintButton (juce::Graphics& g, bool mouseOver, bool pressed)
{
    if (mouseOver != lastPaintedOver)
    {
        lastPaintedOver = mouseOver;
        if (onHoverChanged)
            onHoverChanged (mouseOver);
    }

    const auto knownSegment = static_cast<int> (segment) >= 1 && static_cast<int> (segment) <= 3 ? segment : Segment::single;
    const auto face = faceBounds (getWidth(), getHeight(), knownSegment);
    const auto corner = cornerSize (face, cornerRadius);
    const auto roundLeft = knownSegment == Segment::single || knownSegment == Segment::left;
    const auto roundRight = knownSegment == Segment::single || knownSegment == Segment::right;
    juce::Path shape;
    shape.addRoundedRectangle (face.getX(), face.getY(), face.getWidth(), face.getHeight(), corner, corner,
                               roundLeft, roundRight, roundLeft, roundRight);

    const auto opacity = isEnabled() ? 1.0f : 0.4f;
    const auto highlighted = active || (pressedHighlight && pressed);

    if (customColours)
    {
        auto fill = customBackground;
        if (highlighted)
            fill = customActiveBackground;
        else if (mouseOver)
            fill = customHover ? hoverColour : brighten (customBackground);
        g.setColour (withScaledAlpha (fill, opacity));
        g.fillPath (shape);
    }
    else if (active)
    {
        g.setColour (withScaledAlpha (accent, opacity));
        g.fillPath (shape);
    }
    else
    {
        g.setColour (withScaledAlpha (accent.withAlpha (mouseOver ? 0.3f : 0.15f), opacity));
        g.fillPath (shape);
        g.setColour (withScaledAlpha (accent.withAlpha (static_cast<juce::uint8> (217)), opacity));
        g.strokePath (shape, juce::PathStrokeType (1.0f));
    }

    const auto innerWidth = juce::jmax (0, getWidth() - 8);
    const auto innerHeight = juce::jmax (0, getHeight() - 4);
    auto textX = 4;
    auto textWidth = innerWidth;
    if (icon != nullptr)
    {
        const auto side = 0.7f * static_cast<float> (innerHeight);
        const auto iconY = (static_cast<float> (innerHeight) - side) * 0.5f + 2.0f;
        const auto iconX = text.isEmpty() ? (static_cast<float> (innerWidth) - side) * 0.5f + 4.0f : 4.0f;
        icon->drawWithin (g, { iconX, iconY, side, side }, juce::RectanglePlacement::centred, opacity);
        if (text.isNotEmpty())
        {
            const auto taken = juce::jmin (innerWidth, static_cast<int> (side + 4.0f));
            textX = taken + 4;
            textWidth = innerWidth - taken;
        }
    }

    juce::Colour labelColour = textColour;
    if (customColours)
        labelColour = highlighted ? customActiveText : customText;
    g.setColour (labelColour);
    g.setFont (EmbeddedFonts::font (EmbeddedFonts::sofiaSansBold(), 11.0f).withExtraKerningFactor (textKerning));
    g.drawText (text, textX, 2, textWidth, innerHeight, juce::Justification::centred, false);
}
