#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// Up to nine thin playhead lines over a chop graph's plot. A move repaints only the old and new
// 6-pixel columns, and only when a line moved by more than 0.0005 of the plot.
class ChopGraphPlayheadLayer : public juce::Component
{
public:
    static constexpr int numPlayheads = 9;
    using Positions = std::array<float, numPlayheads>;

    ChopGraphPlayheadLayer();
    ~ChopGraphPlayheadLayer() override;

    void paint (juce::Graphics&) override;

    // Positions 0..1 across the plot area; a negative position shows no line in that slot.
    void setPlayheads (const Positions& newPositions, juce::Rectangle<float> newPlotArea);

    const Positions& getPositions() const noexcept { return positions; }
    juce::Rectangle<float> getPlotArea() const noexcept { return plotArea; }

    // The pixels a line at that position covers, with a margin.
    static juce::Rectangle<int> lineColumn (float position, juce::Rectangle<float> area);

protected:
    virtual void repaintArea (juce::Rectangle<int> area);

private:
    Positions positions;
    juce::Rectangle<float> plotArea;
};
