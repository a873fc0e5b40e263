#pragma once

#include "plugin/ui/waveform/cache/SparseLayerImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The framework's buffered-to-image cache of a transparent component, painted the same way into a
// SparseLayerImage: a repaint draws the invalid area again and looks again at its tiles, and the
// image is blended only over its tiles that hold paint. A layer of thin marks then costs a few
// blended tiles instead of a full-size image on every frame, with the same pixels.
class SparseCachedComponentImage : public juce::CachedComponentImage
{
public:
    explicit SparseCachedComponentImage (juce::Component& c) noexcept : owner (c) {}

    void paint (juce::Graphics& g) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override;

private:
    juce::Component& owner;
    SparseLayerImage layer;
    juce::RectangleList<int> validArea;
};
