#pragma once

#include "plugin/ui/screen/widgets/sliders/KorvoSlider.h"
#include "plugin/ui/screen/widgets/sliders/RotaryKnobLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// A knob with a name label and a value text underneath.
class KorvoRotaryKnob : public juce::Component
{
public:
    KorvoRotaryKnob (const juce::String& labelText, const juce::Font& font);
    ~KorvoRotaryKnob() override;

    void setRange (double minimum, double maximum, double interval);
    void setDoubleClickReturnValue (double value);
    // Puts this value at the middle of the travel (after setRange): skew = ln 0.5 / ln ((mid - min) / (max - min)).
    void setSkewFactorFromMidPoint (double mid);
    void setBipolar();
    // Silent: no notification, and no repaint when the value is (nearly) the current one.
    void setValue (double value);
    void setDimmed (bool);
    // Draws the knob as hovered while a neighbouring control (its step buttons) is.
    void setHoverHighlight (bool);
    bool isHoverHighlighted() const noexcept { return lookAndFeel.hovered; }

    KorvoSlider& getSlider() noexcept { return *slider; }
    const RotaryKnobLookAndFeel& getKnobLookAndFeel() const noexcept { return lookAndFeel; }
    bool isDimmed() const noexcept { return dimmedTexts; }
    juce::String valueText() const;
    juce::Rectangle<int> labelBounds() const;
    juce::Rectangle<int> valueBounds() const;

    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<juce::String (double)> valueFormatter;
    std::function<void (double)> onValueChange;
    std::function<void()> onDragStart, onDragEnd, onMouseEnter, onMouseExit;

private:
    RotaryKnobLookAndFeel lookAndFeel;
    std::unique_ptr<KorvoSlider> slider;
    juce::String labelText;
    juce::Font font;
    bool dimmedTexts = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvoRotaryKnob)
};

std::unique_ptr<KorvoRotaryKnob> makeKorvoRotaryKnob (const juce::String& labelText, const juce::Font& font);
