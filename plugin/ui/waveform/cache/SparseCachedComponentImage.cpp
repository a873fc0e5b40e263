#include "plugin/ui/waveform/cache/SparseCachedComponentImage.h"

void SparseCachedComponentImage::paint (juce::Graphics& g)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto bounds = owner.getLocalBounds();
    if (bounds.isEmpty())
        return;
    const auto imageBounds = bounds * scale;
    if (layer.prepare (imageBounds.getWidth(), imageBounds.getHeight()))
        validArea.clear();

    if (! validArea.containsRectangle (bounds))
    {
        juce::RectangleList<int> invalid (bounds);
        invalid.subtract (validArea);
        {
            juce::Graphics imageGraphics (layer.getImage());
            auto& context = imageGraphics.getInternalContext();
            context.addTransform (juce::AffineTransform::scale (scale));
            for (const auto& r : validArea)
                context.excludeClipRectangle (r);
            context.setFill (juce::Colours::transparentBlack);
            context.fillRect (bounds, true);
            context.setFill (juce::Colours::black);
            owner.paintEntireComponent (imageGraphics, true);
        }
        layer.rescan ((invalid.getBounds() * scale).expanded (1));
    }
    validArea = bounds;

    g.setColour (juce::Colours::black.withAlpha (owner.getAlpha()));
    layer.draw (g, juce::AffineTransform::scale (static_cast<float> (bounds.getWidth()) / static_cast<float> (imageBounds.getWidth()),
                                                 static_cast<float> (bounds.getHeight()) / static_cast<float> (imageBounds.getHeight())));
}

bool SparseCachedComponentImage::invalidateAll()
{
    validArea.clear();
    return true;
}

bool SparseCachedComponentImage::invalidate (const juce::Rectangle<int>& area)
{
    validArea.subtract (area);
    return true;
}

void SparseCachedComponentImage::releaseResources()
{
    layer.release();
}
