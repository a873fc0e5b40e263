/*
 * Paints combo boxes and the rows of their pop-up lists in flat colours. The constructor stores
 * the palette; the box painter asks the box for its colours, so a colour set on one box wins over
 * the palette, while the row painter asks this object. The text inside a closed box is a separate
 * label, made here and given its font here.
 */
#include "plugin/ui/dialogs/look/CustomComboBoxLookAndFeel.h"

CustomComboBoxLookAndFeel::CustomComboBoxLookAndFeel()
{
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xFFFFFFFF));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xFF000000));
    setColour (juce::ComboBox::textColourId, juce::Colour (0xFF000000));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xFFFFFFFF));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xFFD3D3D3));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xFF000000));
}

void CustomComboBoxLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int buttonX, int buttonY,
                                              int buttonW, int, juce::ComboBox& box)
{
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRect (0, 0, width, height);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), 2.0f);

    const auto half = (float) buttonW * 0.5f;
    juce::Path triangle;
    // The triangle sits in the left half of the button area: for a 30 px button, half is 15, so
    // the top edge runs from 3 to 12 and the tip is at 7.5. In a box 20 px high it reaches from 8
    // to 12, both measured from the button's corner.
    triangle.addTriangle ((float) buttonX + half * 0.2f, (float) buttonY + (float) height * 0.4f,
                          (float) buttonX + half * 0.8f, (float) buttonY + (float) height * 0.4f,
                          (float) buttonX + half * 0.5f, (float) buttonY + (float) height * 0.6f);
    g.setColour (box.findColour (juce::ComboBox::textColourId));
    g.fillPath (triangle);
}

juce::Label* CustomComboBoxLookAndFeel::createComboBoxTextBox (juce::ComboBox& box)
{
    // The combo box takes ownership of the returned label, so nothing here deletes it.
    auto* label = new juce::Label();
    label->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    box.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    return label;
}

juce::Font CustomComboBoxLookAndFeel::getLabelFont (juce::Label& label)
{
    // Labels outside a combo box keep their own font.
    if (dynamic_cast<juce::ComboBox*> (label.getParentComponent()) != nullptr)
        return font.withHeight (14.0f);
    return label.getFont();
}

void CustomComboBoxLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                                   bool isActive, bool isHighlighted, bool, bool, const juce::String& text,
                                                   const juce::String&, const juce::Drawable*, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        g.setColour (juce::Colour (0xFF808080));
        g.fillRect (area.getX() + 5, area.getY(), juce::jmax (area.getWidth() - 10, 0), area.getHeight() > 0 ? 1 : 0);
        return;
    }

    const auto w = juce::jmax (area.getWidth() - 2, 0), h = juce::jmax (area.getHeight() - 2, 0);
    auto colour = textColour != nullptr ? *textColour : juce::Colour (0xFF000000);
    // An inactive row gets no highlight under the mouse; on an active one the highlight's text
    // colour also replaces a colour passed for the item.
    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (area.getX() + 1, area.getY() + 1, w, h);
        colour = findColour (juce::PopupMenu::highlightedTextColourId);
    }
    // The side padding is a twentieth of the width, at most 5 px: 60 px gives 3, 200 px gives 5.
    const auto p = juce::jmin (area.getWidth() / 20, 5);
    g.setColour (colour);
    g.setFont (font.withHeight (14.0f));
    g.drawFittedText (text, area.getX() + p + 1, area.getY() + 1, juce::jmax (w - 2 * p, 0), h,
                      juce::Justification::centredLeft, 1, 1.0f);
}
