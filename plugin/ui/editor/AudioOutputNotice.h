#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The strip over the info bar at the foot of the canvas that says the Standalone application has
// no audio output open, and where to choose one.
class AudioOutputNotice : public juce::Component
{
public:
    AudioOutputNotice();

    static const char* text() noexcept;
    void paint (juce::Graphics&) override;

private:
    juce::Font font;
};
