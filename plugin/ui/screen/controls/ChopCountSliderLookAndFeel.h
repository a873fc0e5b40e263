#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The chop count slider: a thin rail lit from the thumb down, and a gold knob.
class ChopCountSliderLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ChopCountSliderLookAndFeel();
    ~ChopCountSliderLookAndFeel() override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

private:
    std::unique_ptr<juce::Drawable> thumb;
};
