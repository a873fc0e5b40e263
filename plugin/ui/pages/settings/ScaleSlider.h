#pragma once

#include "plugin/ui/screen/widgets/sliders/KorvoSlider.h"

#include <functional>

// The window-scale slider. The window is resized while the user drags, so the drag is measured
// in screen pixels from the press rather than along the (moving) slider, and each 10 % step is
// applied as it is reached, never above the largest scale that fits the screen nor below 50 %.
class ScaleSlider : public KorvoSlider
{
public:
    static constexpr int minPercent = 50;
    static constexpr int maxPercentAllowed = 400;

    struct Step
    {
        int percent = minPercent;
        bool overLimit = false;
    };
    // The scale a slider value asks for under a limit.
    static Step stepFor (double value, int limitPercent) noexcept;

    ScaleSlider();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    juce::MouseCursor getMouseCursor() override;

    bool isDraggingScale() const noexcept { return dragging; }
    bool isOverLimit() const noexcept { return overLimit; }
    int getAppliedPercent() const noexcept { return appliedPercent; }

    std::function<int()> getMaxScale;
    std::function<void (int)> onScaleChosen;
    std::function<void()> onDoubleClick;

private:
    void applyProportion (double proportion);

    bool dragging = false;
    bool overLimit = false;
    double dragStartProportion = 0.0;
    float dragStartScreenX = 0.0f;
    float dragScreenLength = 0.0f;
    int maxPercent = maxPercentAllowed;
    int appliedPercent = 100;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaleSlider)
};
