#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace korvo::test
{
// Buttons of the kit learn of hover when they paint: these paint a button as the pointer over
// it or not, and read the text that hovering showed.
struct ButtonHover
{
    template <typename ButtonType>
    static void paint (ButtonType& button, bool over)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, button.getWidth()), juce::jmax (1, button.getHeight()), true);
        juce::Graphics g (image);
        button.paintButton (g, over, false);
    }

    template <typename ButtonType>
    static juce::String textOf (ButtonType& button, const std::function<juce::String()>& lastText)
    {
        paint (button, true);
        const auto text = lastText();
        paint (button, false);
        return text;
    }
};
} // namespace korvo::test
