/*
 * Checks the small painted controls of the chop editor without a window or a mouse. The helpers
 * call a button's paintButton() directly into a transparent image, with the hover state passed as
 * an argument, and the tests then read single pixels or the bounds of whatever was drawn. Geometry
 * that the buttons expose as static functions is checked by numbers instead.
 */
#include "plugin/ui/waveform/chopedit/ChopEditArrowButton.h"
#include "plugin/ui/waveform/chopedit/ChopEditGlyphButton.h"
#include "plugin/ui/waveform/chopedit/ChopEditSettingTile.h"
#include "plugin/ui/waveform/chopedit/ChopGlyph.h"

#include <gtest/gtest.h>

namespace
{
// Both are fully opaque, so a lower alpha in a painted face comes from the button and not from its
// colours.
const juce::Colour accent (0xFFF8CA96), dark (0xFF48423A);

// A template because paintButton() is protected in juce::Button: the call has to go through the
// concrete type that makes it public. Painting can also have effects, as the hover test below
// relies on it to trigger onHoverChanged.
template <typename ButtonType>
juce::Image paintOf (ButtonType& button, bool over)
{
    // JUCE does not allow an image without pixels, so a button of size 0 is painted into a 1 x 1
    // image. The last argument clears it to transparent.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, button.getWidth()), juce::jmax (1, button.getHeight()), true);
    juce::Graphics g (image);
    button.paintButton (g, over, false);
    return image;
}

// The bounds of the pixels a drawing covered.
juce::Rectangle<int> inkBounds (const juce::Image& image)
{
    juce::Rectangle<int> bounds;
    // Any alpha above zero counts, including faint antialiased edges. The first such pixel
    // replaces the empty rectangle and later ones widen it; with no ink the result stays empty.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
                bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : bounds.getUnion ({ x, y, 1, 1 });
    return bounds;
}
} // namespace

TEST (ChopEditButtonsTest, HoverBrighteningMovesEachChannelTowardsWhite)
{
    struct Case
    {
        juce::uint32 in, out;
    };
    // Darker channels gain more: 0x00 rises by 18, while 0x48 goes from 72 to 85 and 0x3A from 58
    // to 72. White has nowhere to go, and the alpha of 0x80 is kept.
    for (const auto& c : { Case { 0xFF000000, 0xFF121212 }, Case { 0x80FFFFFF, 0x80FFFFFF }, Case { 0xFF48423A, 0xFF555048 } })
        EXPECT_EQ (brightenForHover (juce::Colour (c.in)).getARGB(), c.out) << std::hex << c.in;
}

// Every glyph draws inside its area and nothing outside it (strokes may reach a pixel past it).
TEST (ChopEditButtonsTest, EachGlyphDrawsWithinItsArea)
{
    // Leaves at least 8 px free on each side of the 40 x 32 image, so stray ink lands where it can
    // be seen.
    const juce::Rectangle<float> area (10.0f, 8.0f, 20.0f, 15.0f);
    // Relies on the glyph constants running without gaps from envelopeGlyph to settingsGlyph; one
    // placed outside that range would not be checked.
    for (int glyph = envelopeGlyph; glyph <= settingsGlyph; ++glyph)
    {
        juce::Image image (juce::Image::ARGB, 40, 32, true);
        {
            // The inner block ends the Graphics before the pixels are read.
            juce::Graphics g (image);
            drawChopGlyph (g, glyph, area, juce::Colours::white);
        }
        const auto ink = inkBounds (image);
        EXPECT_FALSE (ink.isEmpty()) << glyph;
        EXPECT_TRUE (area.toNearestInt().expanded (2).contains (ink)) << glyph << " " << ink.toString();
    }

    juce::Image image (juce::Image::ARGB, 8, 8, true);
    juce::Graphics g (image);
    // An area without size must leave the image untouched.
    drawChopGlyph (g, settingsGlyph, { 2.0f, 2.0f, 0.0f, 0.0f }, juce::Colours::white);
    EXPECT_TRUE (inkBounds (image).isEmpty());
}

// The gear leaves its hub empty.
TEST (ChopEditButtonsTest, TheGearHasAHole)
{
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    {
        juce::Graphics g (image);
        drawChopGlyph (g, settingsGlyph, { 0.0f, 0.0f, 40.0f, 40.0f }, juce::Colours::white);
    }
    // The samples go outwards from the centre at (20, 20): the hub, 10 px up in the disc, 19 px up
    // in a tooth, and last a point about 16 px out and 22 degrees past twelve, where a gap is
    // expected.
    EXPECT_EQ (image.getPixelAt (20, 20).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (20, 10).getAlpha(), 255) << "the disc around the hole";
    EXPECT_EQ (image.getPixelAt (20, 1).getAlpha(), 255) << "a tooth at twelve o'clock";
    EXPECT_EQ (image.getPixelAt (26, 5).getAlpha(), 0) << "between two teeth";
}

TEST (ChopEditButtonsTest, HoverIsReportedOncePerChange)
{
    ChopEditPanel::ChopEditGlyphButton button (envelopeGlyph, dark, accent, accent, dark);
    button.setSize (40, 22);
    std::vector<bool> reports;
    button.onHoverChanged = [&reports] (bool over) { reports.push_back (over); };
    // The reports come from painting. The first false matches the initial state and stays silent,
    // repeats are dropped, and the seven paints give three reports.
    for (auto over : { false, true, true, true, false, false, true })
        paintOf (button, over);
    EXPECT_EQ (reports, (std::vector<bool> { true, false, true }));
    EXPECT_EQ (button.getName(), "glyph");
    EXPECT_EQ (button.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

// A dimmed tile fades to 35 %, keeps its on colours, stops brightening under the pointer, and
// shows the plain arrow; undimming brings the hand back.
TEST (ChopEditButtonsTest, ADimmedTileFadesAndStopsBrightening)
{
    ChopEditPanel::ChopEditSettingTile tile (loopGlyph, "LOOP", dark, accent, accent, dark);
    tile.setSize (68, 96);
    // The pixel at (4, 4) shows the bare face: the glyph is 33 px wide in a 68 px tile and starts
    // more than 20 px down.
    const auto faceAt = [&tile] (bool over) { return paintOf (tile, over).getPixelAt (4, 4); };

    EXPECT_EQ (faceAt (false).getARGB(), dark.getARGB());
    EXPECT_EQ (faceAt (true).getARGB(), brightenForHover (dark).getARGB());

    tile.setDimmed (true);
    EXPECT_EQ (tile.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    EXPECT_NEAR (faceAt (false).getAlpha(), 0.35 * 255, 1.0);
    EXPECT_EQ (faceAt (true).getARGB(), faceAt (false).getARGB());
    tile.isOn = true;
    const auto on = faceAt (false);
    EXPECT_NEAR (on.getAlpha(), 0.35 * 255, 1.0);
    // At an alpha of about 89 the image stores colours multiplied by it, so one stored step is
    // worth 255 / 89, or nearly 3, once it is read back. That is the tolerance.
    EXPECT_NEAR (on.getRed(), accent.getRed(), 3);
    EXPECT_NEAR (on.getGreen(), accent.getGreen(), 3);
    EXPECT_NEAR (on.getBlue(), accent.getBlue(), 3);

    tile.setDimmed (false);
    EXPECT_EQ (tile.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ (tile.getName(), "settingTile");
}

// Two text lines sit 12 px apart, moved up 6 px so the glyph and text stay centred as a block.
TEST (ChopEditButtonsTest, TileTextLinesCentreWithTheGlyph)
{
    ChopEditPanel::ChopEditSettingTile tile (overlapGlyph, "SELF\nOVERLAP", dark, accent, accent, dark);
    EXPECT_EQ (tile.textLines, juce::StringArray ({ "SELF", "OVERLAP" }));
    const auto glyph = ChopEditPanel::ChopEditSettingTile::glyphArea (68, 96);
    EXPECT_FLOAT_EQ (glyph.getWidth(), 33.0f);
    EXPECT_FLOAT_EQ (glyph.getHeight(), 33.0f * 0.748f);
    // The glyph is 24.684 px high, and with 30 px for the text the block takes 54.684 of 94, which
    // puts its top at 39.316 / 2 + 1 = 20.658.
    EXPECT_FLOAT_EQ (glyph.getY(), (94.0f - (30.0f + glyph.getHeight())) / 2.0f + 1.0f);

    const auto first = ChopEditPanel::ChopEditSettingTile::lineArea (68, 96, 0, 2);
    const auto second = ChopEditPanel::ChopEditSettingTile::lineArea (68, 96, 1, 2);
    const auto single = ChopEditPanel::ChopEditSettingTile::lineArea (68, 96, 0, 1);
    // Measured from the glyph's bottom, a single line starts at 18 px, and a pair at 12 and 24.
    EXPECT_FLOAT_EQ (second.getY() - first.getY(), 12.0f);
    EXPECT_FLOAT_EQ (single.getY() - first.getY(), 6.0f);
    EXPECT_FLOAT_EQ (single.getY(), glyph.getBottom() + 18.0f);
}

TEST (ChopEditButtonsTest, ArrowsPointTheirWayAndFillOnHover)
{
    ChopEditPanel::ChopEditArrowButton up (true, accent), down (false, accent);
    EXPECT_EQ (up.getName(), "up");
    EXPECT_EQ (down.getName(), "down");
    const auto u = ChopEditPanel::ChopEditArrowButton::arrowPoints (14, 22, true);
    EXPECT_FLOAT_EQ (u[0].x, 7.0f);
    EXPECT_LT (u[0].y, u[1].y) << "the tip is on top";
    // Point 1 is the right end of the base and point 2 the left, 7.44 px apart. The order differs
    // by direction: the tip is point 0 in the up arrow and point 2 in the down arrow.
    EXPECT_FLOAT_EQ (u[1].x - u[2].x, 0.62f * 12.0f);
    const auto d = ChopEditPanel::ChopEditArrowButton::arrowPoints (14, 22, false);
    EXPECT_GT (d[2].y, d[0].y) << "the tip is at the bottom";

    up.setSize (14, 22);
    // At rest the face is a tint of 0x26, or 38 of 255, about 15 %; under the pointer it is the
    // solid accent.
    EXPECT_EQ (paintOf (up, false).getPixelAt (2, 3).getAlpha(), 0x26);
    EXPECT_EQ (paintOf (up, true).getPixelAt (2, 3).getARGB(), accent.getARGB());
}

// Buttons of 2 px or less draw nothing and fail nowhere.
TEST (ChopEditButtonsTest, TinyButtonsDrawNothing)
{
    ChopEditPanel::ChopEditSettingTile tile (holdGlyph, "HOLD", dark, accent, accent, dark);
    ChopEditPanel::ChopEditGlyphButton glyph (settingsGlyph, dark, accent, accent, dark);
    ChopEditPanel::ChopEditArrowButton arrow (true, accent);
    for (auto size : { 0, 1, 2 })
    {
        tile.setSize (size, size);
        glyph.setSize (size, size);
        arrow.setSize (size, size);
        // Painted as hovered, the state in which the arrow button fills solidly, so a missing size
        // check would show.
        EXPECT_TRUE (inkBounds (paintOf (tile, true)).isEmpty()) << size;
        EXPECT_TRUE (inkBounds (paintOf (glyph, true)).isEmpty()) << size;
        EXPECT_TRUE (inkBounds (paintOf (arrow, true)).isEmpty()) << size;
    }
}
