#pragma once

#include "plugin/state/effects/EffectTypeTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

class EffectsRackSection;

// One effect's tile in the rack's slot row: a click selects the effect, a click on its dot also
// switches it on or off, and a drag reorders the chain.
class EffectSlotComponent : public juce::Component
{
public:
    static constexpr int dotZoneWidth = 24;
    static constexpr float dragThreshold = 6.0f;

    EffectSlotComponent (EffectsRackSection&, EffectType);

    // Each returns whether the flag changed; the slot repaints when it did.
    bool setSlotEnabled (bool);
    bool setSelected (bool);

    EffectType getType() const noexcept { return type; }
    bool isSlotEnabled() const noexcept { return enabled; }
    bool isSelected() const noexcept { return selected; }
    bool isHovered() const noexcept { return hovered; }
    bool isDragging() const noexcept { return dragging; }

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    EffectsRackSection& section;
    const EffectType type;
    bool hovered = false, enabled = false, selected = false;
    juce::Point<float> pressPoint;
    bool dragging = false, pressedOnDot = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectSlotComponent)
};
