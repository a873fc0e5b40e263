#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Two arcs and a pointer: the track over the whole rotary range, the value arc from the origin
// (the start, or zero for a bipolar knob) to the value.
class RotaryKnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // The angle the value arc starts from.
    float originAngle (juce::Slider&, float rotaryStartAngle, float rotaryEndAngle) const;

    bool bipolar = false;
    bool dimmed = false;
    bool hovered = false;
};
