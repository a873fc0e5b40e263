#pragma once

#include "plugin/ui/waveform/WaveformBarLayer.h"
#include "plugin/ui/waveform/cache/GradientBarRows.h"
#include "plugin/ui/waveform/cache/SoftwareImageBlend.h"

#include <array>
#include <atomic>
#include <utility>
#include <vector>

// The highlight layer: the played region, the playing voices and the export sweep redrawn in the
// track's own colours over the neutral bars.
class HighlightOverlayComponent : public WaveformBarLayer
{
public:
    using LaneBars = std::array<BarRange, 8>;
    using LaneBands = std::array<RowBand, 8>;

    HighlightOverlayComponent (WaveformPeakList peaks, int barCount, float barWidth, float barGap, int trackIndex);

    void setPlayedBars (int first, int last);
    void setLaneBars (const LaneBars& bars);
    void setLaneBands (const LaneBands& bands);
    void setLaneRanges (const std::vector<BarRange>& ranges);
    void setActiveBars (int first, int last);
    void setSweepBars (int first, int last);

    BarRange getPlayedBars() const noexcept { return { playedFirstBar, playedLastBar }; }
    BarRange getSweepBars() const noexcept { return { sweepFirstBar, sweepLastBar }; }
    const LaneBars& getLaneBars() const noexcept { return laneBars; }
    const LaneBands& getLaneBands() const noexcept { return laneBands; }
    juce::Colour getTrackColour (int column) const noexcept { return trackColours[static_cast<std::size_t> (column)]; }

    // Whether a paint in the present state draws no pixel.
    bool paintsNothing() const noexcept;

    void paint (juce::Graphics&) override;

    // What a paint in this context (the software renderer's, the layer's own coordinates) would
    // draw, as a painter of the destination's rows for the pass of the layer beneath; empty where
    // it cannot be painted that way. Once the pass painted any row, the layer's own paint that
    // follows draws nothing.
    SoftwareImageBlend::RowPainter lendRows (juce::Graphics& g);

private:
    using BarDraw = std::function<void (int bar, float alpha)>;
    static bool sameBand (const RowBand& a, const RowBand& b) noexcept;
    float alphaOf (int bar) const noexcept;
    // Every draw of paint() in order, each bar with the context clipped as it is drawn.
    void drawAll (juce::Graphics& g, const BarDraw& draw);
    void drawBars (int first, int last, juce::Range<int> clipBars, const BarDraw& draw, const std::function<bool (int)>& skip = {});
    void repaintBetween (int oldEnd, int newEnd);

    std::array<juce::Colour, 5> trackColours;
    GradientStops stops;
    int playedFirstBar = -1, playedLastBar = -1;
    LaneBars laneBars;
    bool lanesActive = false;
    LaneBands laneBands;
    std::vector<BarRange> laneRanges;
    int activeFirstBar = -1, activeLastBar = -1;
    int sweepFirstBar = -1, sweepLastBar = -1;
    GradientBarRows passRows;
    // The pass painted rows lent for the paint now under way (set from its lanes).
    std::atomic<bool> rowsTaken { false };
};
