/*
 * Declares a tile that keeps two flags: active, pushed in by the section, and hovered, set by its
 * own mouse handlers. It holds the section by reference, so the section has to outlive it, which
 * owning the tile ensures.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class EffectsRackSection;

// The "+ Add" tile after the last slot: opens and closes the effect picker.
class AddEffectTile : public juce::Component
{
public:
    explicit AddEffectTile (EffectsRackSection&);

    bool setActive (bool);
    bool isActive() const noexcept { return active; }
    bool isHovered() const noexcept { return hovered; }

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    EffectsRackSection& section;
    bool hovered = false, active = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AddEffectTile)
};
