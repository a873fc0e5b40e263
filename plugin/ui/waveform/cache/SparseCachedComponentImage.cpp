#include "plugin/ui/waveform/cache/SparseCachedComponentImage.h"

#include <utility>

void SparseCachedComponentImage::paint (juce::Graphics& g)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto compBounds = owner.getLocalBounds();
    const auto imageBounds = compBounds * scale;

    // The layer beneath blended this paint's rows in its own pass.
    if (std::exchange (lent, false))
    {
        drawnInBands = true;
        validArea = compBounds;
        return;
    }

    // A layer painted anew in full (a zoom moves every mark) goes to the screen band by band as
    // it is painted: the full-size image is neither cleared, painted nor looked over for paint.
    // The image is made on the next paint that finds some of the layer unchanged.
    if (validArea.isEmpty() && paintInBands (g, scale, imageBounds))
    {
        drawnInBands = true;
        validArea = compBounds;
        return;
    }
    if (drawnInBands)
    {
        drawnInBands = false;
        validArea.clear();
    }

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

bool SparseCachedComponentImage::paintInBands (juce::Graphics& g, float scale, juce::Rectangle<int> imageBounds)
{
    if (imageBounds.isEmpty() || owner.getAlpha() < 1.0f)
        return false;
    const auto width = imageBounds.getWidth(), height = imageBounds.getHeight();
    const auto toScreen = juce::AffineTransform::scale (static_cast<float> (owner.getWidth()) / static_cast<float> (width),
                                                        static_cast<float> (owner.getHeight()) / static_cast<float> (height));
    juce::Graphics::ScopedSaveState saved (g);
    g.setColour (juce::Colours::black);
    if (! SoftwareImageBlend::canDraw (g, toScreen))
        return false;

    prepareBand (width, height);
    // Only the bands the screen's clip reaches.
    const auto clipRows = (g.getClipBounds().toFloat().transformedBy (toScreen.inverted())).getSmallestIntegerContainer().expanded (1)
                              .getIntersection ({ width, height });
    const auto lend = [this] (int x, int y, int) { return band->row (x, y); };
    for (auto top = clipRows.getY() - clipRows.getY() % bandRows; top < clipRows.getBottom(); top += bandRows)
    {
        // The blend clears what it takes, so the band needs clearing only where the clip kept
        // some of it from the screen.
        paintBandAt (top, scale);
        const auto rows = band->getRows();
        SoftwareImageBlend::drawRowsTaking (g, width, height, toScreen, lend, { 0, rows.getStart(), width, rows.getLength() }, bandClear);
    }
    return true;
}

void SparseCachedComponentImage::prepareBand (int width, int height)
{
    if (! band.has_value() || band->getWidth() != width || band->getHeight() != height)
    {
        band.emplace (width, height, bandRows);
        bandClear = false;
    }
}

void SparseCachedComponentImage::paintBandAt (int y, float scale)
{
    band->moveTo (y - y % bandRows, ! bandClear);
    bandClear = false;
    bandTakenRows = 0;
    band->paint (scale, [this] (juce::Graphics& bandGraphics) {
        bandGraphics.getInternalContext().setFill (juce::Colours::black);
        owner.paintEntireComponent (bandGraphics, true);
    });
}

SoftwareImageBlend::TakenSource SparseCachedComponentImage::lendRows (float scale)
{
    lent = false;
    const auto imageBounds = owner.getLocalBounds() * scale;
    if (! validArea.isEmpty() || imageBounds.isEmpty() || owner.getAlpha() < 1.0f || ! owner.isVisible())
        return {};
    const auto width = imageBounds.getWidth(), height = imageBounds.getHeight();
    prepareBand (width, height);
    auto painted = false;
    return [this, scale, width, painted] (int x, int y, int count) mutable {
        lent = true;
        if (! painted || ! band->getRows().contains (y))
        {
            // A band whose every row was taken whole is clear again.
            bandClear = painted && bandTakenRows == band->getRows().getLength();
            paintBandAt (y, scale);
            painted = true;
        }
        if (x == 0 && count == width)
            ++bandTakenRows;
        return band->row (x, y);
    };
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
    band.reset();
    validArea.clear();
    drawnInBands = false;
    lent = false;
}
