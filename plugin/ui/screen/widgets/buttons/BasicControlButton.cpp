/*
 * Draws a text button in one accent colour and passes mouse enter and exit on to optional
 * callbacks. setActive stores the state and requests a repaint, in which paintButton chooses
 * between a solid face and a faint, outlined one.
 */
#include "plugin/ui/screen/widgets/buttons/BasicControlButton.h"

#include "plugin/ui/screen/widgets/EmbeddedFonts.h"

BasicControlButton::BasicControlButton (const juce::String& buttonText, juce::Colour accentColour)
    : juce::Button (buttonText), text (buttonText), accent (accentColour)
{
    setSize (60, 22);
}

BasicControlButton::~BasicControlButton() = default;

void BasicControlButton::setActive (bool shouldBeActive)
{
    if (active == shouldBeActive)
        return;
    active = shouldBeActive;
    repaint();
}

void BasicControlButton::mouseEnter (const juce::MouseEvent& e)
{
    // The base class tracks the hover state that later reaches paintButton as mouseOver.
    juce::Button::mouseEnter (e);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    if (onMouseEnter)
        onMouseEnter();
}

void BasicControlButton::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);
    setMouseCursor (juce::MouseCursor::NormalCursor);
    if (onMouseExit)
        onMouseExit();
}

void BasicControlButton::paintButton (juce::Graphics& g, bool mouseOver, bool)
{
    // The one-pixel inset leaves room for the outline, which straddles the edge: 60 by 22 gives a
    // 58 by 20 face.
    const juce::Rectangle<float> face (1.0f, 1.0f, static_cast<float> (juce::jmax (0, getWidth() - 2)),
                                       static_cast<float> (juce::jmax (0, getHeight() - 2)));
    if (active)
    {
        g.setColour (accent);
        g.fillRoundedRectangle (face, 3.0f);
    }
    else
    {
        g.setColour (accent.withAlpha (mouseOver ? 0.3f : 0.15f));
        g.fillRoundedRectangle (face, 3.0f);
        // The cast selects the 0 to 255 overload of withAlpha; 217 is about 85% opaque.
        g.setColour (accent.withAlpha (static_cast<juce::uint8> (217)));
        g.drawRoundedRectangle (face, 3.0f, 1.0f);
    }

    g.setColour (active ? textColour : juce::Colour (0xFFFFFFFF));
    g.setFont (EmbeddedFonts::font (EmbeddedFonts::sofiaSansBold(), 11.0f));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
}
