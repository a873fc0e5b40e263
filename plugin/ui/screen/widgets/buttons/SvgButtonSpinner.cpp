#include "plugin/ui/screen/widgets/buttons/SvgButtonSpinner.h"

SvgButtonSpinner::SvgButtonSpinner()
{
    setInterceptsMouseClicks (false, false);
}

SvgButtonSpinner::~SvgButtonSpinner()
{
    if (animating)
        clock->removeClient (*this);
}

void SvgButtonSpinner::paint (juce::Graphics& g)
{
    getLookAndFeel().drawSpinningWaitAnimation (g, colour, 0, 0, getWidth(), getHeight());
}

void SvgButtonSpinner::visibilityChanged() { updateAnimation(); }

void SvgButtonSpinner::updateAnimation()
{
    const auto shouldAnimate = isVisible();
    if (shouldAnimate == animating)
        return;

    animating = shouldAnimate;
    if (animating)
        clock->addClient (*this);
    else
        clock->removeClient (*this);
}
