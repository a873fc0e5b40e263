#pragma once

#include "plugin/ui/screen/widgets/AnimationClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The busy spinner of an SvgButton. It animates on the shared clock only while it is visible, so
// hidden spinners cost nothing.
class SvgButtonSpinner : public juce::Component, private AnimationClock::Client
{
public:
    SvgButtonSpinner();
    ~SvgButtonSpinner() override;

    void paint (juce::Graphics&) override;
    void visibilityChanged() override;

    bool isAnimating() const noexcept { return animating; }

private:
    void animationTick() override { repaint(); }
    void updateAnimation();

    juce::SharedResourcePointer<AnimationClock> clock;
    juce::Colour colour { 0xFFFFFFFF };
    bool animating = false;
};
