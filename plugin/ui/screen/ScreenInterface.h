#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The interface's screen: a component that can rebuild its images and fonts and take the focus.
class ScreenInterface : public juce::Component
{
public:
    ~ScreenInterface() override = default;

    virtual void loadImages() = 0;
    virtual void loadFonts() = 0;
    virtual void refreshAndFocus() = 0;
};
