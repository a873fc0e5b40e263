/*
 * Paints a static backdrop in layers: black, a tiled noise texture or flat colour, a gradient
 * banner, then a thin line. The texture is generated once from a fixed seed or passed in, and
 * fillTexture keeps a second copy resized to the display's physical scale. The component lets the
 * mouse through and is buffered, so painting is rare.
 */
#include "plugin/ui/pages/background/BackgroundSection.h"

#include <cmath>

namespace
{
// Solid over the top quarter, about 27 px, then fading to nothing at 107 px, so the texture shows
// through towards the lower edge.
const char* const bannerSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="1484" height="107" viewBox="0 0 1484 107">
<defs><linearGradient id="band" gradientUnits="userSpaceOnUse" x1="742" y1="0" x2="742" y2="107">
<stop offset="0" stop-color="#1F1F1F"/><stop offset="0.25" stop-color="#1F1F1F"/><stop offset="1" stop-color="#201E21" stop-opacity="0"/>
</linearGradient></defs><rect x="0" y="0" width="1484" height="107" fill="url(#band)"/></svg>)svg";

constexpr juce::uint32 lineEdge = 0xFF1E2224;
constexpr juce::uint32 lineCentre = 0xFF3C3938;
} // namespace

BackgroundSection::BackgroundSection() : BackgroundSection (makeNoiseTexture()) {}

BackgroundSection::BackgroundSection (juce::Image textureToUse) : texture (std::move (textureToUse))
{
    // Every pixel is painted, so the cached image needs no alpha and is copied, not blended.
    setOpaque (true);
    // Clicks pass to whatever lies behind.
    setInterceptsMouseClicks (false, false);
    if (auto xml = juce::parseXML (juce::String (bannerSvg)))
        banner = juce::Drawable::createFromSVG (*xml);
    setBufferedToImage (true);
}

juce::Image BackgroundSection::makeNoiseTexture()
{
    // The image is not cleared first, so the loops below must write every pixel.
    juce::Image image (juce::Image::ARGB, textureWidth, textureHeight, false);
    juce::Random random (0x6b6f72766f);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < textureHeight; ++y)
        for (int x = 0; x < textureWidth; ++x)
        {
            // Grey runs from 40 to 46 and tint from 0 to 2. With grey 43 and tint 2 the pixel is
            // 44, 43, 45.
            const auto grey = 40 + random.nextInt (7);
            const auto tint = random.nextInt (3);
            pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) (grey + tint / 2), (juce::uint8) grey, (juce::uint8) (grey + tint), (juce::uint8) 255));
        }
    return image;
}

// A tiled fill through a scaling transform resamples every pixel of the screen; at the interface's
// larger scales that costs far more than copying tiles made once at the physical scale.
void BackgroundSection::fillTexture (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    if (! texture.isValid())
    {
        g.setColour (juce::Colour (flatColour));
        g.fillRect (0, 0, w, h);
        return;
    }
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (std::abs (scale - 1.0f) < 0.001f || scale <= 0.0f)
    {
        g.setTiledImageFill (texture, 0, 0, 1.0f);
        g.fillRect (0, 0, w, h);
        return;
    }
    // Resized only when the scale changes. At 1.5 the 742 x 446 tile becomes 1113 x 669.
    if (scale != scaledTextureScale)
    {
        scaledTexture = texture.rescaled (juce::jmax (1, juce::roundToInt (textureWidth * scale)), juce::jmax (1, juce::roundToInt (textureHeight * scale)),
                                          juce::Graphics::lowResamplingQuality);
        scaledTextureScale = scale;
    }
    juce::Graphics::ScopedSaveState saved (g);
    // Cancels the display scale, so one unit is one physical pixel and the fill size must be
    // multiplied by the scale. Rounding up keeps the right and bottom edges covered.
    g.addTransform (juce::AffineTransform::scale (1.0f / scale));
    g.setTiledImageFill (scaledTexture, 0, 0, 1.0f);
    g.fillRect (0, 0, (int) std::ceil ((float) w * scale), (int) std::ceil ((float) h * scale));
}

void BackgroundSection::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    // Keeps the promise made by setOpaque even if a supplied texture has transparent pixels.
    g.fillAll (juce::Colour (0xFF000000));
    fillTexture (g);

    if (banner != nullptr)
        banner->drawAt (g, 0.0f, 0.0f, 1.0f);

    juce::ColourGradient line (juce::Colour (lineEdge), 0.0f, (float) lineY, juce::Colour (lineEdge), (float) w, (float) lineY, false);
    line.addColour (0.5, juce::Colour (lineCentre));
    g.setGradientFill (line);
    g.fillRect (0, lineY, w, 1);
}
