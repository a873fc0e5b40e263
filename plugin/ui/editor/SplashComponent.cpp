/*
 * Paints a vector drawing through an image held in physical pixels, so that repaints at an
 * unchanged size and scale skip the rendering.
 */
#include "plugin/ui/editor/SplashComponent.h"

#include "KorvoAssets.h"

#include <cmath>

SplashComponent::SplashComponent()
    : picture (juce::Drawable::createFromImageData (KorvoAssets::Splash_svg, static_cast<size_t> (KorvoAssets::Splash_svgSize)))
{
    setOpaque (true);
}

SplashComponent::~SplashComponent() = default;

void SplashComponent::paint (juce::Graphics& g)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto width = juce::roundToInt (static_cast<float> (getWidth()) * scale);
    const auto height = juce::roundToInt (static_cast<float> (getHeight()) * scale);

    // At a scale of 1.5 a 400 x 300 component needs a 600 x 450 image. The scale is compared too,
    // because rounding can give two scales the same pixel size.
    if (width > 0 && height > 0
        && (! cache.isValid() || cache.getWidth() != width || cache.getHeight() != height || std::abs (scale - cachedScale) >= 0.001f))
    {
        cachedScale = scale;
        cache = juce::Image (juce::Image::RGB, width, height, false);
        juce::Graphics pictureGraphics (cache);
        pictureGraphics.fillAll (juce::Colours::white);
        if (picture != nullptr)
            picture->draw (pictureGraphics, 1.0f, juce::AffineTransform::scale (scale));
        ++renders;
    }

    if (! cache.isValid())
    {
        g.fillAll (juce::Colours::white);
        return;
    }
    // The inverse scale maps pixels back to logical units: 600 pixels at 1.5 cover 400.
    g.drawImageTransformed (cache, juce::AffineTransform::scale (1.0f / scale));
}

void SplashComponent::visibilityChanged()
{
    if (isVisible())
        return;
    cache = {};
    cachedScale = 0.0f;
}
