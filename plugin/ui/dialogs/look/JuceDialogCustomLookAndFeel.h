#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The look of every dialog window: a white rounded card with a thin frame, black text and dark
// buttons. Each window owns its own instance.
class JuceDialogCustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
    JuceDialogCustomLookAndFeel();

    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
    juce::Font getAlertWindowTitleFont() override { return titleFont.withHeight (20.0f); }
    juce::Font getAlertWindowMessageFont() override { return messageFont.withHeight (16.0f); }

    juce::Font titleFont { 14.0f };
    juce::Font messageFont { 14.0f };
};

// Takes 5 px in an alert's stack of components and draws nothing.
class JuceDialogCustomLookAndFeelWhiteSpacerComponent : public juce::Component
{
public:
    JuceDialogCustomLookAndFeelWhiteSpacerComponent() { setSize (5, 5); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0x00FFFFFF)); }
};
