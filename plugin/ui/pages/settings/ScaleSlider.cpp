/*
 * Turns a mouse drag into window scales in 10 % steps. A press fixes the starting proportion, the
 * track's length on screen and the limit; each later drag event adds the distance moved on screen
 * to that start, and applyProportion passes a step on when it differs from the last one applied.
 * Drags are ignored until a press has completed that setup.
 */
#include "plugin/ui/pages/settings/ScaleSlider.h"

#include <cmath>

// Rounds to the nearest 10 before clamping: 137 under a limit of 130 becomes 140, so the step is
// 130 with overLimit set. A value of 44 gives 50 without the flag, and a limit below 50 counts as
// 50.
ScaleSlider::Step ScaleSlider::stepFor (double value, int limitPercent) noexcept
{
    const auto percent = (int) std::lround (value / 10.0) * 10;
    const auto limit = juce::jmax (limitPercent, minPercent);
    return { percent < minPercent ? minPercent : juce::jmin (percent, limit), percent > limit };
}

ScaleSlider::ScaleSlider() : KorvoSlider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox) {}

namespace
{
float screenX (const juce::MouseEvent& e)
{
    return e.getScreenPosition().toFloat().x / juce::jmax (0.0001f, juce::Desktop::getInstance().getGlobalScaleFactor());
}
} // namespace

void ScaleSlider::mouseDown (const juce::MouseEvent& e)
{
    if (onMouseDown)
        onMouseDown();
    if (e.mods.isRightButtonDown() || ! isHorizontal())
        return;
    const auto minPosition = (float) getPositionOfValue (getMinimum());
    const auto maxPosition = (float) getPositionOfValue (getMaximum());
    const auto trackLength = maxPosition - minPosition;
    if (trackLength <= 0.0f)
        return;
    const auto screenMin = localPointToGlobal (juce::Point<float> (minPosition, 0.0f)).x;
    const auto screenMax = localPointToGlobal (juce::Point<float> (maxPosition, 0.0f)).x;
    const auto scale = juce::jmax (0.0001f, juce::Desktop::getInstance().getGlobalScaleFactor());
    dragScreenLength = (screenMax - screenMin) / scale;
    if (dragScreenLength <= 0.0f)
        return;
    dragStartProportion = juce::jlimit (0.0, 1.0, (double) ((e.position.x - minPosition) / trackLength));
    dragStartScreenX = screenX (e);
    // The limit is read once for each press, so it can't shift under a drag in progress.
    maxPercent = getMaxScale ? getMaxScale() : maxPercentAllowed;
    appliedPercent = juce::roundToInt (getValue());
    dragging = true;
    applyProportion (dragStartProportion);
}

void ScaleSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging || ! e.mods.isLeftButtonDown())
        return;
    // Both lengths are divided by the global scale, so their ratio is a plain share of the track:
    // 30 along a track of 300 adds 0.1.
    applyProportion ((double) ((screenX (e) - dragStartScreenX) / dragScreenLength) + dragStartProportion);
    if (onMouseDrag)
        onMouseDrag();
}

void ScaleSlider::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;
    dragging = false;
    if (onMouseUp)
        onMouseUp();
}

void ScaleSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown() && onDoubleClick)
        onDoubleClick();
}

juce::MouseCursor ScaleSlider::getMouseCursor()
{
    return dragging ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::PointingHandCursor;
}

void ScaleSlider::applyProportion (double proportion)
{
    const auto step = stepFor (proportionOfLengthToValue (juce::jlimit (0.0, 1.0, proportion)), maxPercent);
    // Set before the early return, because pulling further past the limit leaves the percent
    // unchanged yet must still raise the flag.
    overLimit = step.overLimit;
    if (step.percent == appliedPercent)
        return;
    appliedPercent = step.percent;
    setValue (step.percent, juce::dontSendNotification);
    if (onScaleChosen)
        onScaleChosen (step.percent);
}
