#pragma once

#include "plugin/ui/waveform/chopgraph/ChopGraphHoverState.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The top layer of a chop graph: the marker of the point under the mouse (or being dragged) with
// its value label. A change repaints only the old and new marker-and-label rectangles.
class ChopGraphHoverLayer : public juce::Component
{
public:
    static constexpr float labelHeight = 15.0f;
    static constexpr float labelFontHeight = 11.0f;

    ChopGraphHoverLayer();
    ~ChopGraphHoverLayer() override;

    void paint (juce::Graphics&) override;

    void setHoverState (const ChopGraphHoverState& newState);
    const ChopGraphHoverState& getState() const noexcept { return state; }

    // Where the label of a state sits in a layer of that size: above the marker when it fits,
    // else below, and kept inside the layer.
    juce::Rectangle<float> labelBox (const ChopGraphHoverState& s, float layerWidth, float layerHeight) const;
    // What must be redrawn to show or remove a state; empty for a hidden one.
    juce::Rectangle<int> dirtyArea (const ChopGraphHoverState& s) const;

protected:
    virtual void repaintArea (juce::Rectangle<int> area);

private:
    static float markerRadius (const ChopGraphHoverState& s) noexcept { return s.active ? 7.0f : 4.0f; }

    juce::Font font;
    ChopGraphHoverState state;
};
