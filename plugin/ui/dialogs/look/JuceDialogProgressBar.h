#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A flat bar: a white field in a black frame, filled black from the left; no text.
class JuceDialogProgressBarCustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress,
                          const juce::String& textToShow) override;
};

// The bar of the progress alerts, bound to a progress value (0..1) that its owner keeps.
class JuceDialogProgressBar : public juce::Component
{
public:
    explicit JuceDialogProgressBar (double& progress);
    ~JuceDialogProgressBar() override;

    void resized() override { bar.setBounds (getLocalBounds()); }
    juce::ProgressBar& getBar() noexcept { return bar; }

private:
    JuceDialogProgressBarCustomLookAndFeel lookAndFeel;
    juce::ProgressBar bar;
};
