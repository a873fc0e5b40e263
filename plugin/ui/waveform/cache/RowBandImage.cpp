/*
 * Stands in for a full-size ARGB image while storing only a band of its rows. moveTo chooses which
 * rows the band holds, paint draws them through an ordinary Graphics, and row gives direct access
 * to the result. Coordinates stay those of the full image throughout, so the same painter can be
 * run for one band after another.
 */
#include "plugin/ui/waveform/cache/RowBandImage.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// The image's pixel data: a bitmap of any row points where that row lies in the band, so the
// renderer's own arithmetic (line pointer = origin + y * stride) lands in the band for its rows.
class RowBandImage::Pixels : public juce::ImagePixelData
{
public:
    Pixels (int w, int h, int rows)
        : juce::ImagePixelData (juce::Image::ARGB, w, h), lineStride (w * 4), band (static_cast<std::size_t> (w) * static_cast<std::size_t> (rows))
    {
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        sendDataChangeMessage();
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (*this));
    }

    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y, juce::Image::BitmapData::ReadWriteMode mode) override
    {
        // An address, not a pointer into the band, for rows outside it: the renderer only reaches
        // the rows its clip holds, which are the band's.
        const auto offset = static_cast<std::ptrdiff_t> (y - top) * lineStride + static_cast<std::ptrdiff_t> (x) * 4;
        // With width 100 and top 40, row 0 gives an offset of -16000 bytes, and adding 40 strides
        // of 400 lands on the band's first word. The sum is done on integers because such a
        // pointer would lie outside the array.
        bitmap.data = reinterpret_cast<juce::uint8*> (reinterpret_cast<std::uintptr_t> (band.data()) + static_cast<std::uintptr_t> (offset));
        const auto bandBytes = static_cast<std::ptrdiff_t> (band.size() * 4);
        bitmap.size = offset >= 0 && offset < bandBytes ? static_cast<std::size_t> (bandBytes - offset) : 0;
        bitmap.pixelFormat = juce::Image::ARGB;
        bitmap.lineStride = lineStride;
        bitmap.pixelStride = 4;
        if (mode != juce::Image::BitmapData::readOnly)
            sendDataChangeMessage();
    }

    juce::ImagePixelData::Ptr clone() override
    {
        // The copy gets its own pixels but the same top, so its rows keep their image positions.
        auto* copy = new Pixels (width, height, rowsHeld());
        copy->top = top;
        copy->band = band;
        return *copy;
    }

    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

    int rowsHeld() const noexcept { return static_cast<int> (band.size() / static_cast<std::size_t> (std::max (width, 1))); }

    const int lineStride;
    int top = 0;
    std::vector<juce::uint32> band;
};

RowBandImage::RowBandImage (int w, int h, int rows)
    : width (std::max (w, 1)), height (std::max (h, 1)), bandRows (std::clamp (rows, 1, std::max (h, 1)))
{
    pixels = new Pixels (width, height, bandRows);
    image = juce::Image (juce::ImagePixelData::Ptr (pixels));
}

void RowBandImage::moveTo (int top, bool clear)
{
    pixels->top = std::clamp (top, 0, height - 1);
    // Without clearing, the band still holds the previous rows' pixels, now found at the new
    // position.
    if (clear)
        std::fill (pixels->band.begin(), pixels->band.end(), 0u);
}

juce::Range<int> RowBandImage::getRows() const noexcept
{
    // The band can reach past the bottom: 16 rows at top 90 of a 100-row image give 90 to 100.
    return { pixels->top, std::min (pixels->top + bandRows, height) };
}

void RowBandImage::paint (float scale, const std::function<void (juce::Graphics&)>& painter)
{
    juce::Graphics g (image);
    auto& context = g.getInternalContext();
    const auto rows = getRows();
    // Set before the scale, since these are pixel rows; this clip keeps drawing inside the band.
    context.clipToRectangle ({ 0, rows.getStart(), width, rows.getLength() });
    context.addTransform (juce::AffineTransform::scale (scale));
    painter (g);
}

juce::uint32* RowBandImage::row (int x, int y) noexcept
{
    // Unchecked: y must lie within getRows() and x within the width.
    return pixels->band.data() + static_cast<std::size_t> (y - pixels->top) * static_cast<std::size_t> (width) + static_cast<std::size_t> (x);
}
