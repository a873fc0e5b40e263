#pragma once

#include "plugin/core/WaveformPeak.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <deque>
#include <vector>

// Positions on a waveform are fractions of the whole track: 0 the first sample, 1 the last.

struct SavedChopSpan
{
    float startFraction = 0.0f;
    float endFraction = 0.0f;
    std::int32_t savedChopId = -1;
    std::int32_t overlapRow = 0;
    std::int32_t overlapRowCount = 1;

    bool operator== (const SavedChopSpan& o) const noexcept
    {
        return startFraction == o.startFraction && endFraction == o.endFraction && savedChopId == o.savedChopId
               && overlapRow == o.overlapRow && overlapRowCount == o.overlapRowCount;
    }
};

struct ChopFrameSpan
{
    float startFraction = 0.0f;
    float endFraction = 0.0f;
    std::int32_t frameIndex = -1;
    std::int32_t overlapRow = 0;
    std::int32_t overlapRowCount = 1;
    juce::String label;

    bool operator== (const ChopFrameSpan& o) const noexcept
    {
        return startFraction == o.startFraction && endFraction == o.endFraction && frameIndex == o.frameIndex
               && overlapRow == o.overlapRow && overlapRowCount == o.overlapRowCount && label == o.label;
    }
};

struct ChopMarker
{
    float positionFraction = 0.0f;
    bool locked = false;
    bool frozen = false;

    bool operator== (const ChopMarker& o) const noexcept
    {
        return positionFraction == o.positionFraction && locked == o.locked && frozen == o.frozen;
    }
};

using WaveformPeakList = std::deque<WaveformPeak>;

struct BarRange
{
    int first = -1;
    int last = -1;
    bool isValid() const noexcept { return first >= 0 && last >= 0; }
    bool operator== (const BarRange& o) const noexcept { return first == o.first && last == o.last; }
};

struct RowBand
{
    float top = -1.0f;
    float bottom = -1.0f;
    bool isValid() const noexcept { return top >= 0.0f && top < bottom; }
};

// The mapping, row layout and overlap stacking every waveform view shares.
namespace WaveformGeometry
{
constexpr float leftPad = 5.0f;
constexpr float touchTolerance = 0.00001f;

float fractionToX (float f, float viewStart, float viewEnd, float width) noexcept;
float xToFraction (float x, float viewStart, float viewEnd, float width) noexcept;
float minimapFractionToX (float f, float width) noexcept;
float minimapXToFraction (float x, float width) noexcept;

// The bar a fraction falls on inside the visible window.
int fractionToBar (float f, float viewStart, float viewEnd, int barCount) noexcept;
// Bars from the lower to the upper end of a span; invalid when the span lies outside the window.
BarRange barsOfSpan (float a, float b, float viewStart, float viewEnd, int barCount) noexcept;
float barToFraction (int bar, int barCount) noexcept;

// The vertical extent of one bar in a layer of the given height: at least 2 px.
juce::Range<float> barVerticalSpan (const WaveformPeak& peak, float height) noexcept;

RowBand rowBand (float height, int row, int rowCount) noexcept;
juce::Rectangle<float> savedChopRowRect (const SavedChopSpan& span, float viewStart, float viewEnd, float width,
                                         float height) noexcept;

// The smallest window of a track: a quarter second of audio, at most 5 % and at least 0.00001 of
// the track; 5 % while no length is known.
float minimumVisibleSpan (float trackLengthSeconds) noexcept;
// The zoom factor of one wheel step: below 1 zooms in.
float wheelZoomFactor (float deltaY, bool isReversed, bool isSmooth) noexcept;

void assignSavedChopRows (std::vector<SavedChopSpan>& spans);
std::vector<int> sortedSavedChopOrder (const std::vector<SavedChopSpan>& spans);
bool isInSavedChopOverlap (const std::vector<SavedChopSpan>& spans, float f) noexcept;
} // namespace WaveformGeometry
