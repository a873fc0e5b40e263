/*
 * Paints a fixed warning, centred on a red strip and shortened with an ellipsis if it does not
 * fit.
 */
#include "plugin/ui/editor/AudioOutputNotice.h"

AudioOutputNotice::AudioOutputNotice() : font (juce::Font (15.0f, juce::Font::bold))
{
    // Clicks pass through to whatever lies beneath the strip.
    setInterceptsMouseClicks (false, false);
}

const char* AudioOutputNotice::text() noexcept
{
    return "No audio output is open: choose one under Options > Audio/MIDI Settings... at the top left of this window.";
}

void AudioOutputNotice::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFFB3261E));
    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawText (text(), getLocalBounds().reduced (12, 0), juce::Justification::centred, true);
}
