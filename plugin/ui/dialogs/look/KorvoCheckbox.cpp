/*
 * Paints a button as a tick box with a text beside it and leaves the on/off state to juce::Button,
 * which flips it on each click; painting reads that state and whether the button is enabled.
 */
#include "plugin/ui/dialogs/look/KorvoCheckbox.h"

#include "plugin/ui/screen/widgets/buttons/ButtonFaces.h"

KorvoCheckbox::KorvoCheckbox (const juce::String& checkboxText, const juce::Font& checkboxFont)
    : juce::Button (checkboxText), text (checkboxText), font (checkboxFont)
{
    setClickingTogglesState (true);
}

void KorvoCheckbox::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto enabled = isEnabled() && (getParentComponent() == nullptr || getParentComponent()->isEnabled());
    const juce::Colour grey (0xFF808080);
    const auto tickColour = enabled ? outlineColours[1] : grey;
    // The frame changes colour with the state: entry 1 when ticked, the same as the mark, and
    // entry 0 otherwise.
    const auto outlineColour = enabled ? outlineColours[getToggleState() ? 1 : 0] : grey;

    const auto top = ((float) getHeight() - 16.0f) * 0.5f;
    const juce::Rectangle<float> box (0.0f, top, 16.0f, 16.0f);
    g.setColour (highlighted ? hoverTint (boxColour) : boxColour);
    g.fillRect (box);
    g.setColour (outlineColour);
    g.drawRect (box, 1.5f);
    if (getToggleState())
    {
        g.setColour (highlighted ? hoverTint (tickColour) : tickColour);
        // A 4 px margin on each side leaves 8 of the box's 16 px; at a height of 24, top is 4 and
        // the mark starts at 8.
        g.fillRect (4.0f, top + 4.0f, 8.0f, 8.0f);
    }

    g.setColour (enabled ? textColour : grey);
    g.setFont (font);
    g.drawText (text, juce::Rectangle<int> (24, 0, juce::jmax (getWidth() - 24, 0), getHeight()),
                juce::Justification::centredLeft, true);
}

void KorvoCheckbox::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);
    if (isEnabled())
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
}
