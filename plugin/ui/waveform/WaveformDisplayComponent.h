#pragma once

#include "plugin/ui/waveform/WaveformBarLayer.h"
#include "plugin/ui/waveform/cache/BandWorkers.h"
#include "plugin/ui/waveform/cache/SoftwareImageBlend.h"

#include <memory>
#include <vector>

struct BarHighlight
{
    int firstBar = -1;
    int lastBar = -1;
    float bandTop = -1.0f;
    float bandBottom = -1.0f;

    bool contains (int bar) const noexcept { return firstBar >= 0 && lastBar >= 0 && firstBar <= bar && bar <= lastBar; }
    bool hasBand() const noexcept { return bandTop >= 0.0f && bandTop < bandBottom; }
    bool operator== (const BarHighlight& o) const noexcept
    {
        return firstBar == o.firstBar && lastBar == o.lastBar && bandTop == o.bandTop && bandBottom == o.bandBottom;
    }
};

// The neutral bar layer: every bar in warm grey, dimmed outside the spans being played or hovered.
// It keeps its own image at the display's pixel scale and writes the bars into it column by
// column, so a full repaint costs one pass over the pixels rather than a gradient fill per bar.
class WaveformDisplayComponent : public WaveformBarLayer
{
public:
    static constexpr juce::uint32 edgeColour = 0xE62A2723;
    static constexpr juce::uint32 outerColour = 0x6B8A8272;
    static constexpr juce::uint32 innerColour = 0xFFCEC5B6;
    static constexpr juce::uint32 centreColour = 0xFFEADFD2;

    WaveformDisplayComponent (WaveformPeakList peaks, int barCount, float barWidth, float barGap);

    void setLaneHighlights (const std::vector<BarHighlight>& highlights);
    void setHoverHighlight (const BarHighlight& highlight);
    void setDimAlpha (float alpha);
    // Rows of a layer the same size beneath (and of one above, and a painter of what lies between
    // the bars and it), blended in the bars' own pass on the next paint when it draws the bars anew
    // at this scale (true) or left to the caller (false). Empty drops them.
    // The rows beneath and the painter may be asked from any lane of the pass.
    bool setUnderlay (SoftwareImageBlend::LaneSource rows, float scale = 0.0f, SoftwareImageBlend::TakenSource over = {},
                      SoftwareImageBlend::RowPainter between = {});
    // Whether the next paint at this scale draws the bars anew, and so takes rows in its pass.
    bool drawsAnewAt (float scale) const noexcept;
    float getDimAlpha() const noexcept { return dimAlpha; }

    // The threads a pass of bars drawn anew is split over (the waveforms' shared pool unless set).
    void setBandWorkers (std::shared_ptr<BandWorkers> workers);
    int getBandLanes() const noexcept { return workers != nullptr ? workers->getLanes() : 1; }

    void paint (juce::Graphics&) override;
    void resized() override;

protected:
    void barsInvalidated (int first, int last) override;

private:
    using PixelTable = std::array<juce::PixelARGB, 256>;

    void rebuildTables();
    // Works out the physical columns [first, end) for rows of `height` pixels at this scale.
    void prepareColumns (int firstColumn, int endColumn, float scale, int height);
    // One row of `count` of the prepared columns from firstColumn.
    void renderRow (int row, float scale, int firstColumn, int count, juce::uint32* out) const;
    void renderColumns (int firstColumn, int endColumn, float scale);

    const BarHighlight* highlightFor (int bar) const noexcept;
    void repaintHighlight (const BarHighlight& h);

    std::vector<BarHighlight> laneHighlights;
    BarHighlight hoverHighlight;
    float dimAlpha = 0.6f;
    GradientStops stops;
    struct Column
    {
        int top = 0, bottom = 0;
        float start = 0.0f, scale = 0.0f;
        bool bright = false;
        float bandTop = -1.0f, bandBottom = -1.0f;
    };

    PixelTable fullTable {}, dimTable {};
    // Neighbouring physical columns of one bar (or of none, when column is empty).
    struct ColumnRun
    {
        int first = 0, count = 1;
        Column column;
    };
    std::vector<ColumnRun> columnRuns;
    juce::Image cache;
    float cacheScale = 0.0f;
    bool allDirty = true;
    // The last paint blended the bars without the image, which is still to be made.
    bool drawnWithoutImage = false;
    BarRange dirty;
    SoftwareImageBlend::LaneSource underlay;
    SoftwareImageBlend::TakenSource overlay;
    SoftwareImageBlend::RowPainter overBars;
    std::shared_ptr<BandWorkers> workers = BandWorkers::shared();
};
