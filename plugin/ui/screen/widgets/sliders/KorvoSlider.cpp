/*
 * Wraps juce::Slider's mouse handling so that the owner's callbacks run before the slider reacts,
 * and a right-button event stops before it reaches the base class. The dragging flag is set on
 * press and cleared on release, and getMouseCursor picks its cursor from it.
 */
#include "plugin/ui/screen/widgets/sliders/KorvoSlider.h"

#include <cmath>

KorvoSlider::KorvoSlider (juce::Slider::SliderStyle style, juce::Slider::TextEntryBoxPosition textBox)
    : juce::Slider (style, textBox)
{
    // Normal dragging is absolute; holding shift or ctrl swaps to velocity mode while the key is
    // down.
    setVelocityModeParameters (1.0, 1, 0.0, true, static_cast<juce::ModifierKeys::Flags> (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier));
}

KorvoSlider::~KorvoSlider() = default;

void KorvoSlider::mouseEnter (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;
    if (onMouseEnter)
        onMouseEnter();
    juce::Slider::mouseEnter (e);
}

void KorvoSlider::mouseExit (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;
    if (onMouseExit)
        onMouseExit();
    juce::Slider::mouseExit (e);
}

void KorvoSlider::mouseDown (const juce::MouseEvent& e)
{
    // Reported ahead of the button test, so a right press reaches the owner too.
    if (onMouseDown)
        onMouseDown();
    if (e.mods.isRightButtonDown())
        return;
    dragging = true;
    juce::Slider::mouseDown (e);
}

void KorvoSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;
    if (onMouseDrag)
        onMouseDrag();
    // The owner hears of a drag on a disabled slider as well, but the value stays put.
    if (isEnabled())
        juce::Slider::mouseDrag (e);
}

void KorvoSlider::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;
    dragging = false;
    if (onMouseUp)
        onMouseUp();
    juce::Slider::mouseUp (e);
}

juce::MouseCursor KorvoSlider::getMouseCursor()
{
    return dragging ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::PointingHandCursor;
}

double KorvoSlider::snapValue (double attemptedValue, juce::Slider::DragMode)
{
    // A slider with an interval is already stepped, so snapping is left to it.
    if (! snapToInteger || getInterval() != 0.0)
        return attemptedValue;
    const auto nearest = std::round (attemptedValue);
    // 3.96 becomes 4, while 3.9 stays as it is.
    return std::abs (attemptedValue - nearest) <= 0.05 ? nearest : attemptedValue;
}
