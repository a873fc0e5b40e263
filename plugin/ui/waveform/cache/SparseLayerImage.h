#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// A layer's pixels at the display's scale, with a note of which tiles hold any paint. Blending a
// transparent pixel changes nothing, so drawing the image blends only the tiles with paint: the
// same pixels as blending the whole image, at a fraction of the cost for a mostly empty layer.
class SparseLayerImage
{
public:
    static constexpr int tileWidth = 16;
    static constexpr int tileHeight = 32;

    // Makes the image width x height physical pixels; true when it was made anew, all clear.
    bool prepare (int width, int height);
    void release();

    juce::Image& getImage() noexcept { return image; }
    const juce::Image& getImage() const noexcept { return image; }
    bool isNull() const noexcept { return image.isNull(); }

    // Clears this physical area, leaving the note of painted tiles as it is.
    void clear (juce::Rectangle<int> area);
    // Clears every painted tile (the others are clear already) and forgets that they held paint.
    void clearAll();
    // Notes paint within this physical area without looking at the pixels.
    void markPainted (juce::Rectangle<int> area);

    // Looks again at the tiles meeting this physical area after it was painted.
    void rescan (juce::Rectangle<int> area);
    void rescanAll() { rescan (image.getBounds()); }
    bool hasPaint() const noexcept;
    bool isTileOccupied (int tileX, int tileY) const noexcept;

    // Draws the image with this transform (image pixels to the context's coordinates), the
    // context's fill colour's alpha applying as with Graphics::drawImageTransformed.
    void draw (juce::Graphics& g, const juce::AffineTransform& transform) const;

private:
    // The painted tiles of one tile row, as runs of neighbouring tiles in pixels.
    std::vector<juce::Rectangle<int>> paintedRuns (int tileY) const;

    juce::Image image;
    int tilesAcross = 0, tilesDown = 0;
    std::vector<char> occupied;
};
