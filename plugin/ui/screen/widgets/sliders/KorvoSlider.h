#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The slider behind every slider and knob: owners watch the mouse through five callbacks, the
// right button never moves it, continuous values snap to whole numbers within 0.05, and it shows
// a grabbing hand while dragged.
class KorvoSlider : public juce::Slider
{
public:
    KorvoSlider (juce::Slider::SliderStyle, juce::Slider::TextEntryBoxPosition);
    ~KorvoSlider() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    juce::MouseCursor getMouseCursor() override;
    double snapValue (double attemptedValue, juce::Slider::DragMode) override;

    bool isDragging() const noexcept { return dragging; }
    void setSnapToInteger (bool shouldSnap) { snapToInteger = shouldSnap; }

    std::function<void()> onMouseEnter, onMouseExit, onMouseDown, onMouseUp, onMouseDrag;

private:
    bool dragging = false;
    bool snapToInteger = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvoSlider)
};
