#include "plugin/ui/waveform/WaveformDisplayComponent.h"

WaveformDisplayComponent::WaveformDisplayComponent (WaveformPeakList p, int count, float width, float gap)
    : WaveformBarLayer (std::move (p), count, width, gap)
{
    const juce::Colour edge (edgeColour), outer (outerColour), inner (innerColour), centre (centreColour);
    stops = { { { 0.0, edge }, { 0.085, outer }, { 0.265, inner }, { 0.5, centre }, { 0.755, inner }, { 0.905, outer }, { 1.0, edge } } };
}

void WaveformDisplayComponent::repaintHighlight (const BarHighlight& h)
{
    if (h.firstBar >= 0 || h.lastBar >= 0)
        repaintBars (h.firstBar, h.lastBar);
}

void WaveformDisplayComponent::setLaneHighlights (const std::vector<BarHighlight>& highlights)
{
    const auto count = std::max (highlights.size(), laneHighlights.size());
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto* before = i < laneHighlights.size() ? &laneHighlights[i] : nullptr;
        const auto* after = i < highlights.size() ? &highlights[i] : nullptr;
        if (before != nullptr && after != nullptr && *before == *after)
            continue;
        if (before != nullptr)
            repaintHighlight (*before);
        if (after != nullptr)
            repaintHighlight (*after);
    }
    laneHighlights = highlights;
}

void WaveformDisplayComponent::setHoverHighlight (const BarHighlight& highlight)
{
    if (highlight == hoverHighlight)
        return;
    repaintHighlight (hoverHighlight);
    hoverHighlight = highlight;
    repaintHighlight (hoverHighlight);
}

void WaveformDisplayComponent::setDimAlpha (float alpha)
{
    if (alpha == dimAlpha)
        return;
    dimAlpha = alpha;
    repaintAll();
}

const BarHighlight* WaveformDisplayComponent::highlightFor (int bar) const noexcept
{
    for (const auto& lane : laneHighlights)
        if (lane.contains (bar))
            return &lane;
    return hoverHighlight.contains (bar) ? &hoverHighlight : nullptr;
}

void WaveformDisplayComponent::paint (juce::Graphics& g)
{
    if (barCount == 0)
        return;
    const auto clip = g.getClipBounds();
    const auto bars = barsInClip (clip);
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());
    for (auto i = bars.getStart(); i < bars.getEnd(); ++i)
    {
        if (static_cast<std::size_t> (i) >= peaks.size() || ! getBarRepaintArea (i).intersects (clip))
            continue;
        const auto* highlight = highlightFor (i);
        if (highlight == nullptr)
        {
            paintBar (g, i, stops, dimAlpha);
        }
        else if (! highlight->hasBand())
        {
            paintBar (g, i, stops, 1.0f);
        }
        else
        {
            const juce::Rectangle<float> band (0.0f, highlight->bandTop, width, highlight->bandBottom - highlight->bandTop);
            {
                juce::Graphics::ScopedSaveState state (g);
                g.reduceClipRegion (band.getSmallestIntegerContainer());
                paintBar (g, i, stops, 1.0f);
            }
            juce::Graphics::ScopedSaveState state (g);
            juce::RectangleList<float> rest (juce::Rectangle<float> (0.0f, 0.0f, width, height));
            rest.subtract (band);
            juce::Path restPath;
            for (const auto& r : rest)
                restPath.addRectangle (r);
            g.reduceClipRegion (restPath);
            paintBar (g, i, stops, dimAlpha);
        }
    }
}
