#include "plugin/ui/waveform/cache/SparseCachedComponentImage.h"

void SparseCachedComponentImage::paint (juce::Graphics& g)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto compBounds = owner.getLocalBounds();
    const auto imageBounds = compBounds * scale;
    if (layer.prepare (imageBounds.getWidth(), imageBounds.getHeight()))
        validArea.clear();

    if (! validArea.containsRectangle (compBounds))
    {
        juce::RectangleList<int> invalid (compBounds);
        invalid.subtract (validArea);
        {
            // As the framework's own cache paints, so the pixels are the same.
            juce::Graphics imageGraphics (layer.getImage());
            auto& context = imageGraphics.getInternalContext();
            context.addTransform (juce::AffineTransform::scale (scale));
            for (const auto& r : validArea)
                context.excludeClipRectangle (r);
            // Tiles without paint are clear already: a whole repaint clears only the painted ones.
            if (validArea.isEmpty())
                layer.clearAll();
            else
            {
                context.setFill (juce::Colours::transparentBlack);
                context.fillRect (compBounds, true);
            }
            context.setFill (juce::Colours::black);
            owner.paintEntireComponent (imageGraphics, true);
        }
        layer.rescan ((invalid.getBounds().toFloat() * scale).getSmallestIntegerContainer().expanded (1));
    }
    validArea = compBounds;

    g.setColour (juce::Colours::black.withAlpha (owner.getAlpha()));
    layer.draw (g, juce::AffineTransform::scale (static_cast<float> (compBounds.getWidth()) / static_cast<float> (layer.getImage().getWidth()),
                                                 static_cast<float> (compBounds.getHeight()) / static_cast<float> (layer.getImage().getHeight())));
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
    validArea.clear();
}
