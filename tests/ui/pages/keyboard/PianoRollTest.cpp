/*
 * Checks the on-screen key row through its geometry, its hit test and the pixels it paints. The
 * roll has one fixed size, so positions can be worked out by hand: the keys fill the bottom 70 of
 * 96 pixels and 75 white keys share the width. The painting tests draw the roll into an image,
 * change its state, draw again and compare single pixels, so the order of setters and renders
 * matters.
 */
#include "plugin/ui/pages/keyboard/PianoRoll.h"

#include <gtest/gtest.h>

namespace
{
// The roll as the chop keyboard holds it: 128 keys, 70 high, across the 1484-pixel screen.
struct RollFixture : public ::testing::Test
{
    RollFixture() { roll.setBounds (0, 0, 1484, 96); }

    // The image starts fully transparent, so a pixel the roll leaves alone reads alpha 0; the
    // strip test relies on that.
    juce::Image render()
    {
        juce::Image image (juce::Image::ARGB, roll.getWidth(), roll.getHeight(), true);
        juce::Graphics g (image);
        roll.paintEntireComponent (g, false);
        return image;
    }

    // A point low on a white key, where no black key reaches.
    juce::Point<int> whiteKeyFoot (int note) const { return roll.keyBounds (note).getCentre().withY (roll.getHeight() - 12.0f).toInt(); }

    PianoRoll roll { 70, 0, 127 };
};

TEST_F (RollFixture, KeyGeometryFollowsTheWhiteKeyWidth)
{
    const auto w = 1484.0f / 75.0f;
    // Note 60 follows five octaves of seven white keys, so it is white key 35 and starts at 35 x
    // 19.787 = 692.5.
    const auto c3 = roll.keyBounds (60), cSharp = roll.keyBounds (61), d = roll.keyBounds (62);
    EXPECT_FLOAT_EQ (c3.getX(), 35.0f * w);
    EXPECT_NEAR (c3.getWidth(), w, 1e-3);
    EXPECT_FLOAT_EQ (c3.getY(), 26.0f);
    EXPECT_FLOAT_EQ (c3.getHeight(), 70.0f);
    // 60 % of a black key's width lies left of the line between its white neighbours: 0.372 w to
    // the left, 0.248 w to the right.
    EXPECT_NEAR (cSharp.getX(), (35.0f + 1.0f - 0.6f * 0.62f) * w, 1e-3);
    EXPECT_NEAR (cSharp.getWidth(), 0.62f * w, 1e-4);
    EXPECT_FLOAT_EQ (cSharp.getHeight(), 42.0f);
    EXPECT_FLOAT_EQ (d.getX(), 36.0f * w);
    EXPECT_TRUE (PianoRoll::isBlackKey (61) && PianoRoll::isBlackKey (70) && ! PianoRoll::isBlackKey (64) && ! PianoRoll::isBlackKey (65));
    // Octaves count from -2: 60 / 12 - 2 = 3.
    EXPECT_EQ (PianoRoll::octaveLabelForNote (60), "C3");
    EXPECT_EQ (PianoRoll::octaveLabelForNote (0), "C-2");
    EXPECT_EQ (PianoRoll::octaveLabelForNote (120), "C8");
}

// Every key edge: left and top are inside, right and bottom outside, and where a black key lies
// over a white one the black key answers.
TEST_F (RollFixture, NoteAtPositionOverEveryKeyEdge)
{
    for (int n = 0; n < 128; ++n)
    {
        const auto b = roll.keyBounds (n);
        if (PianoRoll::isBlackKey (n))
        {
            EXPECT_EQ (roll.noteAtPosition (b.getTopLeft()), n) << n;
            EXPECT_EQ (roll.noteAtPosition ({ b.getRight() - 0.01f, b.getBottom() - 0.01f }), n) << n;
            // The right edge is already outside the black key, so the white neighbour answers
            // there.
            const auto under = roll.noteAtPosition ({ b.getRight(), b.getY() + 1.0f });
            EXPECT_NE (under, n) << n;
            EXPECT_FALSE (PianoRoll::isBlackKey (under)) << n;
            EXPECT_FALSE (PianoRoll::isBlackKey (roll.noteAtPosition ({ b.getCentreX(), b.getBottom() }))) << n;
            continue;
        }
        // Black keys end at y = 68, so at y = 95 a white key is hit over its full width.
        const auto foot = b.getBottom() - 1.0f;
        EXPECT_EQ (roll.noteAtPosition ({ b.getX(), foot }), n) << n;
        EXPECT_EQ (roll.noteAtPosition ({ b.getRight() - 0.01f, foot }), n) << n;
        EXPECT_NE (roll.noteAtPosition ({ b.getRight(), foot }), n) << n;
        EXPECT_EQ (roll.noteAtPosition ({ b.getCentreX(), b.getBottom() }), -1) << n;
    }
    EXPECT_EQ (roll.noteAtPosition ({ -0.5f, 90.0f }), -1);
    EXPECT_EQ (roll.noteAtPosition ({ 0.0f, 90.0f }), 0);
    EXPECT_EQ (roll.noteAtPosition ({ 700.0f, 25.9f }), -1); // the strip above the keys
    EXPECT_EQ (roll.noteAtPosition ({ 1484.0f, 90.0f }), -1);
}

TEST_F (RollFixture, AnEmptyRangeGreysEveryKeyAndLitKeysTurnRed)
{
    PianoRoll::KeyFlags all {};
    all.fill (1);
    roll.setRangeKeys (all);
    roll.setRange (0, 127);
    const auto inRange = render();

    roll.setRangeKeys ({});
    // A last note below the first makes the range empty. The lit keys 64 and 61 are outside it too
    // and must still show red.
    roll.setRange (60, 59);
    PianoRoll::KeyFlags lit {};
    lit[64] = 1;
    lit[61] = 1;
    roll.setLitKeys (lit);
    const auto empty = render();

    for (int n : { 0, 59, 60, 62, 100, 127 })
    {
        const auto p = whiteKeyFoot (n);
        EXPECT_LT (empty.getPixelAt (p.x, p.y).getBrightness(), inRange.getPixelAt (p.x, p.y).getBrightness() - 0.05f) << n;
    }
    const auto litWhite = empty.getPixelAt (whiteKeyFoot (64).x, whiteKeyFoot (64).y);
    EXPECT_GT ((int) litWhite.getRed(), (int) litWhite.getGreen() + 60);
    const auto blackCentre = roll.keyBounds (61).getCentre().toInt();
    const auto litBlack = empty.getPixelAt (blackCentre.x, blackCentre.y);
    EXPECT_GT ((int) litBlack.getRed(), (int) litBlack.getGreen() + 60);
}

TEST_F (RollFixture, LabelsAndTheStripAbove)
{
    EXPECT_EQ (PianoRoll::labelHeightFor ("100"), 9.0f);
    EXPECT_EQ (PianoRoll::labelHeightFor ("64"), 12.0f);
    EXPECT_EQ (PianoRoll::labelHeightFor ("7"), 12.0f);

    const auto above = render();
    for (int x : { 0, 300, 1483 })
        EXPECT_EQ (above.getPixelAt (x, 20).getAlpha(), 0) << "nothing above the keys without a strip image";

    // Drawn across 1484 pixels the 742-wide image doubles, so its 6 rows become 12 and cover y =
    // 14 to 25.
    juce::Image strip (juce::Image::ARGB, 742, 6, true);
    strip.clear (strip.getBounds(), juce::Colour (0xFF3E3E3E));
    roll.setStripImage (strip);
    const auto withStrip = render();
    EXPECT_EQ (withStrip.getPixelAt (700, 20).getAlpha(), 255); // 12 pixels of strip end at the keys
    EXPECT_EQ (withStrip.getPixelAt (700, 13).getAlpha(), 0);
}

TEST_F (RollFixture, AccentedLabelsTintTheirKey)
{
    PianoRoll::KeyFlags range {};
    for (int n = 60; n < 70; ++n)
        range[(size_t) n] = 1;
    roll.setRangeKeys (range);
    roll.setRange (60, 69);
    const auto plain = render();
    PianoRoll::KeyLabels labels;
    labels[60] = "1";
    roll.setKeyLabels (labels);
    const auto accented = render();
    // At y = 40 black keys are still in the way, but the middle of key 60 (35.5 w) lies left of
    // where key 61 starts (35.63 w).
    const auto p = roll.keyBounds (60).getCentre().withY (40.0f).toInt();
    const auto before = plain.getPixelAt (p.x, p.y), after = accented.getPixelAt (p.x, p.y);
    // Red minus blue measures the tint, so a grey that merely gets lighter or darker does not
    // pass.
    EXPECT_GT ((int) after.getRed() - (int) after.getBlue(), (int) before.getRed() - (int) before.getBlue() + 40);
}

TEST_F (RollFixture, RepaintKeyTouchesOnlyKeysItDraws)
{
    roll.repaintKey (-1);
    roll.repaintKey (128);
    EXPECT_EQ (roll.getKeyRepaintCount(), 0);
    roll.repaintKey (60);
    EXPECT_EQ (roll.getKeyRepaintCount(), 1);
    const auto area = roll.keyRepaintArea (60);
    // The area reaches 8 pixels past the key and rounds outwards: x from 684.5 to 720.3 becomes
    // 684 to 721.
    EXPECT_EQ (area, roll.keyBounds (60).expanded (8.0f).getSmallestIntegerContainer());
}
} // namespace
