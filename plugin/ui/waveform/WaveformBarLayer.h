#pragma once

#include "plugin/ui/waveform/WaveformGeometry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

// What the bar layers share: the peaks, the bar geometry and partial repaints bar by bar. Paints
// through a buffered image, so repainting a few bars redraws only those.
class WaveformBarLayer : public juce::Component
{
public:
    WaveformBarLayer (WaveformPeakList peaks, int barCount, float barWidth, float barGap);

    virtual void setPeaks (WaveformPeakList peaks, int barCount);

    int getBarCount() const noexcept { return barCount; }
    const WaveformPeakList& getPeaks() const noexcept { return peaks; }
    float getBarPitch() const noexcept { return barPitch; }

    // The bar widened by 2 px each side over the full height, rounded outward.
    juce::Rectangle<int> getBarRepaintArea (int bar) const noexcept;

    // Sees every area the layer asks to repaint (tests watch the granularity through it).
    std::function<void (juce::Rectangle<int>)> repaintObserver;

protected:
    // Told of every range of bars that needs drawing again; first < 0 means all of them.
    virtual void barsInvalidated (int /*first*/, int /*last*/) {}

    using GradientStops = std::array<std::pair<double, juce::Colour>, 7>;

    void repaintBars (int first, int last);
    void repaintArea (juce::Rectangle<int> area);
    void repaintAll();

    // The bars a clip region can touch, within the drawable bars.
    juce::Range<int> barsInClip (juce::Rectangle<int> clip) const noexcept;
    int drawableBarCount() const noexcept;
    // A bar's rectangle and its gradient fill, as paintBar draws it; false for a bar without peaks.
    bool barFill (int bar, const GradientStops& stops, float alpha, juce::Rectangle<float>& area, juce::ColourGradient& gradient) const;
    void paintBar (juce::Graphics& g, int bar, const GradientStops& stops, float alpha) const;

    WaveformPeakList peaks;
    int barCount = 0;
    float barWidth = 1.0f;
    float barGap = 0.0f;
    float barPitch = 1.0f;
};
