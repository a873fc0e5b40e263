/*
 * Renders one version label with TextLineDrawable and with juce::DrawableText onto equal blank
 * images and counts the pixels that differ, which must be none. Bounds and outline are compared as
 * well, and a copy of the drawable has to pass the same pixel check.
 */
#include "plugin/ui/editor/TextLineDrawable.h"
#include "plugin/ui/screen/widgets/EmbeddedFonts.h"

#include <gtest/gtest.h>

namespace
{
// Covers both ways to draw: fitted into a rectangle, or under a transform. The fractional offsets
// 3.5 and 2.25 put the text off the pixel grid, where a difference in glyph placement would show
// in the edges.
juce::Image render (const juce::Drawable& drawing, float scale, bool within)
{
    juce::Image image (juce::Image::ARGB, 120, 60, true);
    juce::Graphics g (image);
    if (within)
        drawing.drawWithin (g, { 4.0f, 6.0f, 90.0f * scale / 2.0f, 30.0f * scale / 2.0f }, juce::RectanglePlacement::centred, 1.0f);
    else
        drawing.draw (g, 1.0f, juce::AffineTransform::scale (scale).translated (3.5f, 2.25f));
    return image;
}

// Walks the size of the first image, so both must be equally large; here they are all 120 x 60.
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    auto n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return n;
}

// The framework's text drawable is the reference: the info bar's version label must look the same.
TEST (TextLineDrawable, paintsWhatTheFrameworksTextDrawablePaintsAtEveryScale)
{
    const auto font = EmbeddedFonts::font (EmbeddedFonts::sofiaSansLight(), 11.0f);
    const juce::Colour colour (0xFF8A8A8A);
    const juce::Rectangle<float> box (0.0f, 0.0f, 30.0f, font.getHeight());

    juce::DrawableText reference;
    reference.setText ("v1.0.0");
    // With true the drawable also takes its height and horizontal scale from the font.
    reference.setFont (font, true);
    reference.setColour (colour);
    reference.setJustification (juce::Justification::centredLeft);
    reference.setBoundingBox (juce::Parallelogram<float> (box));

    const TextLineDrawable line ("v1.0.0", font, colour, juce::Justification::centredLeft, box);
    const auto copy = line.createCopy();
    EXPECT_EQ (line.getDrawableBounds(), reference.getDrawableBounds());
    EXPECT_EQ (copy->getDrawableBounds(), reference.getDrawableBounds());
    EXPECT_EQ (line.getOutlineAsPath().getBounds(), reference.getOutlineAsPath().getBounds());

    for (const auto scale : { 1.0f, 1.5f, 2.0f, 3.0f })
        for (const auto within : { false, true })
        {
            SCOPED_TRACE (juce::String (scale) + (within ? " within" : " transformed"));
            const auto expected = render (reference, scale, within);
            EXPECT_EQ (differingPixels (render (line, scale, within), expected), 0);
            EXPECT_EQ (differingPixels (render (*copy, scale, within), expected), 0);
            // Two blank images would match as well, so the reference must differ from an empty one
            // in more than 20 pixels.
            EXPECT_GT (differingPixels (expected, juce::Image (juce::Image::ARGB, 120, 60, true)), 20) << "the text shows";
        }
}
} // namespace
