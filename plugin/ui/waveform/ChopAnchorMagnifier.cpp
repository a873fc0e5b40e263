/*
 * Layers a black rounded backing, the waveform stack and a frame, in that order.
 */
#include "plugin/ui/waveform/ChopAnchorMagnifier.h"

ChopAnchorMagnifier::ChopAnchorMagnifier (int trackIndex) : stack ({}, 0, trackIndex)
{
    setInterceptsMouseClicks (false, false);
    stack.setShowLabels (false);
    addAndMakeVisible (stack);
}

// The inset of 2 leaves room for the frame, which is 1.5 wide.
void ChopAnchorMagnifier::resized() { stack.setBounds (getLocalBounds().reduced (2)); }

void ChopAnchorMagnifier::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (juce::Rectangle<float> (1.5f, 1.5f, static_cast<float> (getWidth()) - 3.0f, static_cast<float> (getHeight()) - 3.0f), 4.5f);
}

void ChopAnchorMagnifier::paintOverChildren (juce::Graphics& g)
{
    // Painted after the stack so that the stack's square corners cannot cover the frame.
    g.setColour (juce::Colour (0xFF4A3D2Cu));
    g.drawRoundedRectangle (juce::Rectangle<float> (0.75f, 0.75f, static_cast<float> (getWidth()) - 1.5f, static_cast<float> (getHeight()) - 1.5f), 6.0f, 1.5f);
}
