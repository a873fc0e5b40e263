/*
 * Sets the palette for alert windows and their buttons and paints an alert's card, frame and text;
 * the card's colours are read from the alert, so one set on it wins over the palette.
 */
#include "plugin/ui/dialogs/look/JuceDialogCustomLookAndFeel.h"

JuceDialogCustomLookAndFeel::JuceDialogCustomLookAndFeel()
{
    setColour (juce::AlertWindow::backgroundColourId, juce::Colour (0xFFFFFFFF));
    setColour (juce::AlertWindow::textColourId, juce::Colour (0xFF000000));
    setColour (juce::AlertWindow::outlineColourId, juce::Colour (0xFFFFFFFF));
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xFF000000));
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xFFFFFFFF));
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xFFFFFFFF));
}

void JuceDialogCustomLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                                                juce::TextLayout& textLayout)
{
    const auto w = (float) juce::jmax (alert.getWidth() - 2, 0);
    const auto h = (float) juce::jmax (alert.getHeight() - 2, 0);
    // The 2 px frame is centred on the card's edge, so the 1 px margin keeps its outer half inside
    // the window.
    const juce::Rectangle<float> card (1.0f, 1.0f, w, h);
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (card, 3.0f);
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (card, 3.0f, 2.0f);

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    const auto buttonHeight = (float) getAlertWindowButtonHeight();
    // At an alert height of 200 and a button height of 40, the text gets 198 - 40 - 20 = 138 px,
    // starting 30 px down.
    textLayout.draw (g, { 1.0f, 30.0f, w, juce::jmax (0.0f, h - buttonHeight - 20.0f) });
}
