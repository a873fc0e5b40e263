#include "plugin/ui/pages/background/BackgroundSection.h"

#include <gtest/gtest.h>

namespace
{
juce::Image paintAt (BackgroundSection& background, int w, int h)
{
    background.setBounds (0, 0, w, h);
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    background.paintEntireComponent (g, true);
    return image;
}
} // namespace

// The texture tiles down and across from the top-left corner under the banner, and the lit line
// sits at y 67, brightest in the middle.
TEST (BackgroundSectionTest, TilesTheTextureAndDrawsTheLine)
{
    BackgroundSection background;
    const auto& texture = background.getTexture();
    ASSERT_EQ (texture.getWidth(), 742);
    ASSERT_EQ (texture.getHeight(), 446);
    const auto image = paintAt (background, 1484, 819);
    for (const auto& [x, y] : { std::pair { 100, 500 }, std::pair { 800, 500 }, std::pair { 1483, 818 }, std::pair { 5, 300 } })
        EXPECT_EQ (image.getPixelAt (x, y), texture.getPixelAt (x % 742, y % 446)) << x << ", " << y;

    const auto texel = texture.getPixelAt (300, 200);
    EXPECT_GE (texel.getRed(), 40);
    EXPECT_LE (texel.getBlue(), 48);

    const auto mid = image.getPixelAt (742, 67);
    EXPECT_NEAR (mid.getRed(), 0x3C, 2);
    EXPECT_NEAR (mid.getGreen(), 0x39, 2);
    const auto edge = image.getPixelAt (1, 67);
    EXPECT_NEAR (edge.getRed(), 0x1E, 2);
    EXPECT_NEAR (edge.getBlue(), 0x24, 2);
    // The banner darkens the top: it is no texture pixel there.
    EXPECT_LT (image.getPixelAt (300, 10).getBrightness(), texture.getPixelAt (300, 10).getBrightness());
}

TEST (BackgroundSectionTest, WithoutATextureTheBackdropIsFlat)
{
    BackgroundSection background { juce::Image() };
    const auto image = paintAt (background, 900, 600);
    EXPECT_EQ (image.getPixelAt (450, 400), juce::Colour (BackgroundSection::flatColour));
    EXPECT_EQ (image.getPixelAt (10, 590), juce::Colour (BackgroundSection::flatColour));
}
