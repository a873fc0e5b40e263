/*
 * Holds the strip's state and the callbacks through which it talks to its owner. The owner feeds
 * it peaks, window and saved chops through the setters, and user gestures come back as requests
 * through onWindowChanged. The strip starts disabled, and until setEnabled (true) it draws no
 * window and starts no drag.
 */
#pragma once

#include "plugin/ui/waveform/WaveformDisplayComponent.h"

#include <functional>

// An overview strip of the whole track with its saved chops and a window outlining the waveform's
// visible range; dragging, resizing, scrolling and clicking the window zooms and pans the waveform.
class WaveformMinimap : public juce::Component
{
public:
    enum class DragMode
    {
        none, startEdge, endEdge, window
    };

    WaveformMinimap (WaveformPeakList peaks, int barCount);

    // Receives the requested start and end as track fractions; every callback here may be left
    // empty.
    std::function<void (float, float)> onWindowChanged;
    std::function<void (float, int)> onHover;
    std::function<void()> onHoverEnded;
    // Without it the length counts as 0, so the minimum window is 5 % of the track and a clicked
    // chop gets no extra seconds around it.
    std::function<float()> getTrackLengthSeconds;

    void setPeaks (WaveformPeakList peaks, int barCount) { bars.setPeaks (std::move (peaks), barCount); }
    void setViewWindow (float start, float end);
    void setSavedChops (const std::vector<SavedChopSpan>& spans);
    void setEnabled (bool shouldBeEnabled);
    void setCurrentSavedChop (int id, float start, float end);

    float getWindowStart() const noexcept { return windowStart; }
    float getWindowEnd() const noexcept { return windowEnd; }
    int getHoveredSavedChop() const noexcept { return hoveredSavedChop; }
    WaveformDisplayComponent& getBarLayer() noexcept { return bars; }

    DragMode windowHitAt (float x) const noexcept;
    int savedChopAtMinimap (float x, float y) const;
    float getMinimumWindow() const;

    void resized() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void mouseMagnify (const juce::MouseEvent&, float scale) override;

private:
    float toX (float f) const noexcept;
    float toFraction (float x) const noexcept;
    RowBand bandOf (const SavedChopSpan& span) const noexcept;
    void zoomAround (float x, float factor);
    void cancelDrag();
    void refreshCursor (float x, float y);

    WaveformDisplayComponent bars;
    float windowStart = 0.0f, windowEnd = 1.0f;
    std::vector<SavedChopSpan> savedChops;
    // Indices into savedChops in paint order, last on top.
    std::vector<int> savedChopOrder;
    bool enabled = false;
    bool mouseOver = false;
    int currentSavedChopId = -1;
    float currentStart = 0.0f, currentEnd = 0.0f;
    // Indices into savedChops, -1 for none, unlike currentSavedChopId, which is compared with a
    // span's savedChopId.
    int hoveredSavedChop = -1, pressedSavedChop = -1;
    DragMode dragMode = DragMode::none;
    // A window drag uses the length and offset, an edge drag only the anchor; mouseDown sets them.
    float dragLength = 0.0f, dragOffset = 0.0f, dragAnchor = 0.0f;
    bool dragMoved = false;
};
