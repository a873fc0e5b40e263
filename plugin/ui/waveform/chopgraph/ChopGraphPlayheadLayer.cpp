/*
 * Keeps a set of line positions with the plot rectangle they are measured in, and invalidates just
 * the columns that change. setPlayheads compares the new positions with the stored ones and
 * repaints the lineColumn of the old and the new place, while a new plot rectangle replaces
 * everything and repaints the whole layer. paint draws from the stored values.
 */
#include "plugin/ui/waveform/chopgraph/ChopGraphPlayheadLayer.h"

#include <cmath>

ChopGraphPlayheadLayer::ChopGraphPlayheadLayer()
{
    positions.fill (-1.0f);
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
}

ChopGraphPlayheadLayer::~ChopGraphPlayheadLayer() = default;

juce::Rectangle<int> ChopGraphPlayheadLayer::lineColumn (float position, juce::Rectangle<float> area)
{
    // The edges round outwards, so a fractional centre widens the column: position 0.5 in a plot
    // at x = 10 with width 101 gives 60.5, and the column runs from 57 to 64.
    const auto cx = area.getX() + position * area.getWidth();
    const auto left = (int) std::floor (cx - 3.0f);
    const auto right = (int) std::ceil (cx + 3.0f);
    const auto top = (int) std::floor (area.getY());
    const auto bottom = (int) std::ceil (area.getBottom());
    return { left, top, right - left, bottom - top };
}

void ChopGraphPlayheadLayer::repaintArea (juce::Rectangle<int> area)
{
    repaint (area);
}

void ChopGraphPlayheadLayer::setPlayheads (const Positions& newPositions, juce::Rectangle<float> newPlotArea)
{
    if (newPlotArea.getX() != plotArea.getX() || newPlotArea.getY() != plotArea.getY()
        || newPlotArea.getWidth() != plotArea.getWidth() || newPlotArea.getHeight() != plotArea.getHeight())
    {
        plotArea = newPlotArea;
        positions = newPositions;
        repaintArea (getLocalBounds());
        return;
    }

    const auto hasWidth = plotArea.getWidth() > 0.0f;
    for (size_t i = 0; i < positions.size(); ++i)
    {
        // A smaller move is not stored either, so slow steps add up against the last stored
        // position until they pass the threshold. The negated comparison also skips a NaN.
        if (! (std::abs (newPositions[i] - positions[i]) > 0.0005f))
            continue;
        if (positions[i] >= 0.0f && hasWidth)
            repaintArea (lineColumn (positions[i], plotArea));
        positions[i] = newPositions[i];
        if (positions[i] >= 0.0f && hasWidth)
            repaintArea (lineColumn (positions[i], plotArea));
    }
}

void ChopGraphPlayheadLayer::paint (juce::Graphics& g)
{
    if (plotArea.getWidth() <= 0.0f)
        return;
    g.setColour (juce::Colour (0xD9FFFFFF));
    for (const auto p : positions)
        if (p >= 0.0f)
            g.fillRect (plotArea.getX() + p * plotArea.getWidth() - 1.0f, plotArea.getY(), 2.0f, plotArea.getHeight());
}
