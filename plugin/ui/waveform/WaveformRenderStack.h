#pragma once

#include "plugin/ui/waveform/ChopOverlayComponent.h"
#include "plugin/ui/waveform/HighlightOverlayComponent.h"
#include "plugin/ui/waveform/WaveformDisplayComponent.h"
#include "plugin/ui/waveform/cache/GradientStackFill.h"
#include "plugin/ui/waveform/cache/SparseLayerImage.h"

#include <array>

struct HighlightSpan
{
    float start = -1.0f;
    float end = -1.0f;
    bool visible = false;
};

struct HighlightLane
{
    float start = -1.0f, end = -1.0f;
    int savedChopIndex = -1;
    bool useFrameRow = false;
    int frameIndex = -1;
    bool useExplicitRow = false;
    int row = 0, rowCount = 1;
    bool visible = false;
};

struct HoverSpan
{
    float start = -1.0f, end = -1.0f;
    bool visible = false;
    bool isFrame = false;
    int frameIndex = -1;
    bool hasRow = false;
    int row = 0, rowCount = 1;
};

// The passive picture of one track's waveform: the bar, highlight and chop layers with the view
// state they share, and the glow of every saved chop under them.
class WaveformRenderStack : public juce::Component
{
public:
    using Spans = std::array<HighlightSpan, 8>;
    using Lanes = std::array<HighlightLane, 8>;

    WaveformRenderStack (WaveformPeakList peaks, int barCount, int trackIndex);

    void setVisibleRange (float start, float end);
    void setPeaks (WaveformPeakList peaks, int barCount);
    void setChopMarkers (const std::vector<ChopMarker>& markers) { chopLayer.setChopMarkers (markers); }
    void setDraggedChopPoint (int index, float position, const juce::String& label) { chopLayer.setDraggedChopPoint (index, position, label); }
    void setEditedSavedChop (int id) { chopLayer.setEditedSavedChop (id); }
    void setInsertMarker (bool visible, float position, bool inside, bool active) { chopLayer.setInsertMarker (visible, position, inside, active); }
    void setHoveredCloseButton (int frameIndex) { chopLayer.setHoveredCloseButton (frameIndex); }
    void setFramePill (int frameIndex, const juce::String& text) { chopLayer.setFramePill (frameIndex, text); }
    void setShowLabels (bool show) { chopLayer.setShowLabels (show); }

    void setSavedChops (const std::vector<SavedChopSpan>& spans, int revision);
    void setChopFrames (const std::vector<ChopFrameSpan>& frames);
    void setSavedChopEdgeDrag (int index, bool isStartEdge, float position);
    void setMovePreview (int index, float start, float end);
    void setSplitPreview (bool active, int index, float position);
    void setSavePreview (const SavePreview& preview);
    void setHighlightLanes (const Lanes& lanes);
    void setHoverSpan (const HoverSpan& span, int hoveredSavedChopIndex);
    void setPlayhead (float fraction, bool visible);
    void setPlayRange (float start, float end, bool visible);
    void setHighlightSpans (const Spans& spans);
    void setSweep (float start, float end, bool visible);

    float getViewStart() const noexcept { return viewStart; }
    float getViewEnd() const noexcept { return viewEnd; }
    bool isPlayheadVisible() const noexcept { return playheadVisible; }
    float getPlayheadFraction() const noexcept { return playheadFraction; }
    const HoverSpan& getHoverSpan() const noexcept { return hover; }

    WaveformDisplayComponent& getBarLayer() noexcept { return barLayer; }
    HighlightOverlayComponent& getHighlightLayer() noexcept { return highlightLayer; }
    ChopOverlayComponent& getChopLayer() noexcept { return chopLayer; }

    void resized() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;

    // One saved chop's glow: four gradient fills of one rounded rectangle.
    static void paintGlow (juce::Graphics& g, juce::Rectangle<float> r, bool strong);

private:
    BarRange barsOf (float a, float b) const noexcept;
    RowBand bandOf (int row, int rowCount) const noexcept;
    RowBand frameBand (int frameIndex) const noexcept;
    RowBand savedChopBand (int index) const noexcept;
    void recomputeAll();
    void updatePlayedRegion();
    void updateHighlightBars();
    void updateLaneRanges();
    void updateHoverBars();
    void updateSweepBars();

    // What the stack itself draws under its layers, in drawing order.
    struct Glow
    {
        juce::Rectangle<float> area;
        bool strong = false;
        bool operator== (const Glow& o) const noexcept { return area == o.area && strong == o.strong; }
    };
    struct GlowPicture
    {
        std::vector<Glow> glows;
        juce::Rectangle<float> saveFill;

        bool isEmpty() const noexcept { return glows.empty() && saveFill.isEmpty(); }
        bool operator== (const GlowPicture& o) const noexcept { return glows == o.glows && saveFill == o.saveFill; }
        // Draws the picture into an image of the stack at this scale, within a clip of its pixels.
        void paint (juce::Image& image, juce::Rectangle<int> clip, float scale) const;
        // The physical pixels that differ between the two pictures at this scale.
        juce::Rectangle<int> changedArea (const GlowPicture& other, float scale) const;
    };
    GlowPicture glowPicture() const;
    // The highlight layer's draws for the bars' pass, painted onto each row after the bars; empty
    // when it draws nothing or cannot be painted that way.
    SoftwareImageBlend::RowPainter highlightRowsForBars (juce::Graphics& g);
    // The chop layer's rows for the bars' pass, when it is painted anew in full and all that is
    // drawn between it and the bars is in the pass too; empty otherwise.
    SoftwareImageBlend::TakenSource chopRowsForBars (float scale, bool highlightInThePass);
    bool barsShareThePass() const noexcept;
    // Makes ready to blend the picture onto the screen without the image, row by row.
    void prepareStraightGlows (const GlowPicture& picture, float scale, int width, int height);
    const juce::uint32* straightGlowRow (int lane, int x, int y);

    WaveformDisplayComponent barLayer;
    HighlightOverlayComponent highlightLayer;
    ChopOverlayComponent chopLayer;

    int barCount = 0;
    float viewStart = 0.0f, viewEnd = 1.0f;
    std::vector<SavedChopSpan> savedChops;
    std::vector<int> savedChopOrder;
    std::vector<ChopFrameSpan> chopFrames;
    int hoveredSavedChopIndex = -1;
    float playRangeStart = 0.0f, playRangeEnd = 0.0f;
    bool playRangeVisible = false;
    float playheadFraction = 0.0f;
    bool playheadVisible = false;
    Spans highlightSpans;
    Lanes highlightLanes;
    HoverSpan hover;
    SavePreview save;
    SplitPreview split;
    EdgeDragPreview edgeDrag;
    MovePreview move;
    float sweepStart = 0.0f, sweepEnd = 0.0f;
    bool sweepVisible = false;

    SparseLayerImage glowImage;
    GlowPicture glowImagePicture;
    float glowImageScale = 0.0f;
    // The picture the last paint blended without the image, which is still to be made.
    GlowPicture straightPicture;
    float straightScale = 0.0f;
    juce::Point<int> straightSize;
    bool drawnStraight = false;
    std::vector<GradientStackFill::Recorded> straightFills;
    int straightHeight = 0;
    static constexpr int glowBandRows = 16;
    // Each lane of the bars' pass makes its glow rows in a band of its own.
    struct GlowBand
    {
        juce::Image image;
        int top = -1;
    };
    std::array<GlowBand, BandWorkers::maxLanes> glowBands;
};
