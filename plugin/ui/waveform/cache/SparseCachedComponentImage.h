#pragma once

#include "plugin/ui/waveform/cache/RowBandImage.h"
#include "plugin/ui/waveform/cache/SoftwareImageBlend.h"
#include "plugin/ui/waveform/cache/SparseLayerImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// The framework's buffered-to-image cache of a transparent component, painted the same way into a
// SparseLayerImage: a repaint draws the invalid area again and looks again at its tiles, and the
// image is blended only over its tiles that hold paint. A layer of thin marks then costs a few
// blended tiles instead of a full-size image on every frame, with the same pixels.
class SparseCachedComponentImage : public juce::CachedComponentImage
{
public:
    // Rows painted and blended at a time when the whole layer is painted anew.
    static constexpr int bandRows = 32;

    explicit SparseCachedComponentImage (juce::Component& c) noexcept : owner (c) {}

    void paint (juce::Graphics& g) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override;

    // The rows of the whole layer at this scale for the pass of a layer beneath it, of the same
    // bounds and painted just before it, to blend over its own (SoftwareImageBlend::drawRows), when
    // the layer is to be painted anew in full; empty otherwise. A band is painted when a row of it
    // is first asked for. Once any row was asked for, the layer's own paint that follows draws
    // nothing.
    SoftwareImageBlend::TakenSource lendRows (float scale);

private:
    void prepareBand (int width, int height);
    // Paints the band holding row y, leaving any row a blend did not take cleared first.
    void paintBandAt (int y, float scale);

    // Paints the whole layer a band of rows at a time and blends each band onto the screen while
    // it is in the cache; false, having drawn nothing, where the blend is left to the framework.
    bool paintInBands (juce::Graphics& g, float scale, juce::Rectangle<int> imageBounds);

    juce::Component& owner;
    SparseLayerImage layer;
    juce::RectangleList<int> validArea;
    std::optional<RowBandImage> band;
    bool bandClear = false;
    int bandTakenRows = 0;
    // Rows were lent for the paint now under way.
    bool lent = false;
    // The last paint went to the screen in bands; the image is still to be made.
    bool drawnInBands = false;
};
