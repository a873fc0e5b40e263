#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A rounded bar filled to a percent, with a text that is dark over the fill and light beside it.
// A left click inside it runs onClick.
class ProgressPill : public juce::Component
{
public:
    ProgressPill();

    void setPercent (int);
    void setText (const juce::String&);
    void setColours (juce::Colour background, juce::Colour fill, juce::Colour text, juce::Colour textOnFill);

    int getPercent() const noexcept { return percent; }
    const juce::String& getText() const noexcept { return text; }

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    std::function<void()> onClick;
    std::function<void (bool)> onHoverChanged;

private:
    juce::String text;
    int percent = 0;
    juce::Colour backgroundColour { 0xFF000000 }, fillColour { 0xFFFFFFFF }, textColour { 0xFFFFFFFF }, textOnFillColour { 0xFF000000 };
    float cornerRadius = 3.0f;
    juce::Font font;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressPill)
};
