#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// An invisible clickable area with a pointing hand. A release that ends a drag is no click.
class TransparentHotspot : public juce::Component
{
public:
    explicit TransparentHotspot (bool showOutline);
    ~TransparentHotspot() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int, int) override { return true; }
    void paint (juce::Graphics&) override;

    std::function<void()> onClick;
    std::function<void()> onMouseEnter;
    std::function<void()> onMouseExit;

private:
    bool showOutline;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransparentHotspot)
};

std::unique_ptr<TransparentHotspot> makeTransparentHotspot (bool showOutline);
