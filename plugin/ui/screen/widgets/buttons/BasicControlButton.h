#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A simpler painted pill: accent fill when active, a faint fill with an outline otherwise.
class BasicControlButton : public juce::Button
{
public:
    BasicControlButton (const juce::String& text, juce::Colour accent);
    ~BasicControlButton() override;

    void setActive (bool);
    bool isActive() const noexcept { return active; }
    void setTextColour (juce::Colour colour) { textColour = colour; }
    void setOnMouseEnter (std::function<void()> callback) { onMouseEnter = std::move (callback); }
    void setOnMouseExit (std::function<void()> callback) { onMouseExit = std::move (callback); }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    std::function<void()> onMouseEnter;
    std::function<void()> onMouseExit;

private:
    juce::String text;
    juce::Colour accent;
    juce::Colour textColour { 0xFFFFFFFF };
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BasicControlButton)
};
