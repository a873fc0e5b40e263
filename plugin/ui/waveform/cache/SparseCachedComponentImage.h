#pragma once

#include "plugin/ui/waveform/cache/SparseLayerImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A component's buffered image as the framework keeps it (the component painted at the display's
// scale, only its invalid areas painted again), drawn by blending only the tiles that hold paint.
class SparseCachedComponentImage : public juce::CachedComponentImage
{
public:
    explicit SparseCachedComponentImage (juce::Component& component) noexcept : owner (component) {}

    void paint (juce::Graphics& g) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override;

    const SparseLayerImage& getLayer() const noexcept { return layer; }

private:
    juce::Component& owner;
    SparseLayerImage layer;
    juce::RectangleList<int> validArea;
};
