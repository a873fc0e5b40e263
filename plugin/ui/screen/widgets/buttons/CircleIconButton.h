#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// An icon inside a grey ring, 40 x 40.
class CircleIconButton : public juce::Button
{
public:
    // Icon sizes of 0 or less stand for the drawing's own width or height.
    CircleIconButton (const void* svgData, size_t svgSize, float iconWidth, float iconHeight);
    ~CircleIconButton() override;

    static std::unique_ptr<CircleIconButton> make (const void* svgData, size_t svgSize, float iconWidth, float iconHeight);

    void setCircleVisible (bool);
    bool hasIcon() const noexcept { return icon != nullptr; }
    // The box the icon is fitted into.
    juce::Rectangle<float> iconBox() const;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    std::function<void (bool)> onHoverChanged;

private:
    float iconWidth, iconHeight;
    bool lastPaintedOver = false;
    bool circleVisible = true;
    const void* svgData;
    size_t svgSize;
    std::unique_ptr<juce::Drawable> icon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CircleIconButton)
};
