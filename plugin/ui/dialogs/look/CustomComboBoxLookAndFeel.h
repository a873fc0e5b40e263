#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The dialogs' combo boxes and their pop-up lists: white boxes in a black frame with a small
// triangle, plain list items with a grey highlight.
class CustomComboBoxLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CustomComboBoxLookAndFeel();

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override { return font.withHeight (14.0f); }
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;

    juce::Font font { 14.0f };
};
