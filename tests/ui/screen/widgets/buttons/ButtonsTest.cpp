/*
 * Exercises the buttons, their faces and the hotspot from outside: the tests build one, drive it
 * with synthetic mouse events or paint it straight into an image, then check counters, bounds and
 * single pixels. Small local factories supply a plain white bar as the drawing, so expected sizes
 * and colours can be worked out by hand. Busy buttons register with an animation clock shared
 * through juce::SharedResourcePointer, so a busy button left alive by one test would upset the
 * client count expected in another. Click counters are locals captured by reference and have to
 * outlive the button that holds the callback.
 */
#include "plugin/ui/screen/widgets/AnimationClock.h"
#include "plugin/ui/screen/widgets/buttons/ButtonFaces.h"
#include "plugin/ui/screen/widgets/buttons/KorvoControlButton.h"
#include "plugin/ui/screen/widgets/buttons/SvgButton.h"
#include "plugin/ui/screen/widgets/buttons/TransparentHotspot.h"
#include "ui/support/SyntheticMouse.h"

#include <gtest/gtest.h>

using korvo::test::SyntheticMouse;

namespace
{
// A white 20 x 10 bar.
std::unique_ptr<juce::Drawable> whiteBar()
{
    auto bar = std::make_unique<juce::DrawablePath>();
    juce::Path shape;
    shape.addRectangle (0.0f, 0.0f, 20.0f, 10.0f);
    bar->setPath (shape);
    bar->setFill (juce::Colour (0xFFFFFFFF));
    return bar;
}

// The drawing is destroyed when this returns while the button lives on, so the raw pointer handed
// over is valid only during the constructor. With the default extra of 4, the 20 x 10 bar makes a
// 24 x 14 button.
std::unique_ptr<SvgButton> makeSvgButton (std::function<void()> onClick, float extra = 4.0f)
{
    const auto face = whiteBar();
    auto button = std::make_unique<SvgButton> ("b", juce::String(), face.get(), juce::Font(), 14.0f, juce::Colours::white, 3, 4,
                                               false, std::move (onClick), extra);
    button->setVisible (true);
    return button;
}

// Calls paintButton directly, so the caller picks the hover state and no real mouse position
// matters. It is a template because juce::Button declares paintButton protected, so the call has
// to go through a concrete type that makes it public. The image starts fully transparent, which
// means any alpha read back was drawn by the button. The button needs a non-zero size first.
template <typename ButtonType>
juce::Image paintOf (ButtonType& button, bool over)
{
    juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    juce::Graphics g (image);
    button.paintButton (g, over, false);
    return image;
}
} // namespace

TEST (SvgButtonTest, TakesTheDrawingsSizePlusTheExtraSizeWhereverItIsPlaced)
{
    auto button = makeSvgButton ({});
    EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (3, 4, 24, 14));
    button->setTopLeft (10, 11);
    EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (10, 11, 24, 14));
    // The spinner's bounds are relative to the button, so the move leaves them alone. They fit a
    // centred square of half the height: 14 / 2 = 7, (24 - 7) / 2 = 8.5 and (14 - 7) / 2 = 3.5,
    // both rounded down.
    EXPECT_EQ (button->getSpinner().getBounds(), juce::Rectangle<int> (8, 3, 7, 7));
}

TEST (SvgButtonTest, AClickWhoseCallbackDeletesTheButtonTouchesNothingAfterwards)
{
    auto enters = 0;
    // Ownership is released because the callback does the deleting; a unique_ptr kept here would
    // delete the button a second time.
    auto* button = makeSvgButton ({}).release();
    // The counter lives on the test's stack, so it can still be read once the button is gone.
    button->setOnMouseEnter ([&enters] { ++enters; });
    button->clickCallback = [button] { delete button; };

    SyntheticMouse::click (*button);
    EXPECT_EQ (enters, 0);
}

TEST (ButtonPressTest, RightPressesClickAControlButtonButNotAnSvgButton)
{
    struct Case
    {
        bool svg;
        juce::ModifierKeys mods;
        int clicks;
    };
    const Case cases[] = {
        { true, SyntheticMouse::left(), 1 },
        { true, SyntheticMouse::right(), 0 },
        { false, SyntheticMouse::left(), 1 },
        { false, SyntheticMouse::right(), 1 },
    };

    for (const auto& c : cases)
    {
        auto clicks = 0;
        std::unique_ptr<juce::Button> button;
        if (c.svg)
            button = makeSvgButton ([&clicks] { ++clicks; });
        else
        {
            auto control = std::make_unique<KorvoControlButton> ("CHOP", juce::Colours::orange);
            control->onClick = [&clicks] { ++clicks; };
            control->setVisible (true);
            button = std::move (control);
        }

        SyntheticMouse::click (*button, c.mods);
        EXPECT_EQ (clicks, c.clicks) << (c.svg ? "svg" : "control") << " " << c.mods.getRawFlags();
        // The buttons are held through their common base, so the cast picks out the control rows.
        // There the modifiers of the last press must be kept, which lets a click handler tell
        // right from left.
        if (auto* control = dynamic_cast<KorvoControlButton*> (button.get()))
        {
            EXPECT_EQ (control->lastMouseModifiers.isRightButtonDown(), c.mods.isRightButtonDown());
        }
    }
}

TEST (SvgButtonTest, HoverImageComesFromTheHoverColourOnlyWhenOneIsSet)
{
    const auto face = whiteBar();
    auto plain = makeSvgButton ({});
    plain->setDrawables (face.get(), nullptr);
    EXPECT_EQ (plain->getOverDrawable(), nullptr);
    // At its own size the 20 x 10 bar covers (10, 6) however the 4 spare pixels on each axis are
    // split, so this pixel shows the drawing and not the margin.
    EXPECT_EQ (paintOf (*plain, true).getPixelAt (10, 6), juce::Colour (0xFFFFFFFF));

    auto tinted = makeSvgButton ({});
    // The hover colour is set before the drawables, since the over image is expected to exist as
    // soon as setDrawables returns, even though null is passed for it.
    tinted->setHoverColour (juce::Colour (0xFFEDC964));
    tinted->setDrawables (face.get(), nullptr);
    ASSERT_NE (tinted->getOverDrawable(), nullptr);
    EXPECT_EQ (paintOf (*tinted, true).getPixelAt (10, 6), juce::Colour (0xFFEDC964));
    EXPECT_EQ (paintOf (*tinted, false).getPixelAt (10, 6), juce::Colour (0xFFFFFFFF));
}

TEST (SvgButtonTest, RendersTheOversampledImageOncePerSizeAndImage)
{
    const auto face = whiteBar();
    auto button = makeSvgButton ({});
    // The over image is the same bar as the normal one, yet it is counted as a render of its own.
    button->setOverDrawable (face.get());

    for (int i = 0; i < 5; ++i)
        paintOf (*button, false);
    EXPECT_EQ (button->getOversampledRenderCount(), 1);

    paintOf (*button, true);
    paintOf (*button, false);
    paintOf (*button, true);
    // One render for each of the two images. Going back and forth between them adds none, so
    // neither pushes the other out.
    EXPECT_EQ (button->getOversampledRenderCount(), 2);

    button->setSize (40, 20);
    paintOf (*button, false);
    // A new size costs one more render, for the image painted; the over image is not painted at
    // this size and adds nothing.
    EXPECT_EQ (button->getOversampledRenderCount(), 3);
}

TEST (SvgButtonTest, WhileBusyItIgnoresClicksAndHoversAndSpinsOnTheSharedClock)
{
    // Holding the pointer keeps the clock alive for the whole test, so it can be queried while no
    // button uses it.
    juce::SharedResourcePointer<AnimationClock> clock;
    auto clicks = 0, enters = 0;
    auto first = makeSvgButton ([&clicks] { ++clicks; });
    auto second = makeSvgButton ({});
    first->setOnMouseEnter ([&enters] { ++enters; });
    EXPECT_FALSE (clock->isTicking()) << "idle buttons need no timer";

    first->setBusy (true);
    second->setBusy (true);
    EXPECT_TRUE (first->getSpinner().isVisible());
    EXPECT_EQ (clock->getNumClients(), 2);
    EXPECT_TRUE (clock->isTicking());

    SyntheticMouse::click (*first);
    first->mouseEnter (SyntheticMouse::event (*first));
    EXPECT_EQ (clicks, 0);
    EXPECT_EQ (enters, 0);

    // The two buttons leave the clock in different ways, one by ending its busy state and one by
    // being destroyed. It stops only if both are taken off.
    first->setBusy (false);
    second.reset();
    EXPECT_FALSE (clock->isTicking());
    SyntheticMouse::click (*first);
    // Exactly one click: the button reacts again, and the click made while busy was dropped, not
    // saved for later.
    EXPECT_EQ (clicks, 1);
}

TEST (KorvoControlButtonTest, FaceAndCornerFollowTheSegmentAndClampTheRadius)
{
    using Segment = KorvoControlButton::Segment;
    struct Case
    {
        Segment segment;
        float radius;
        juce::Rectangle<float> face;
        float corner;
    };
    // Top and bottom are inset by 1, giving 22 - 2 = 20. The sides are inset only where no
    // neighbour joins: single loses both (60 - 2 = 58), left and right lose one (59), middle none
    // (60). The radius is capped at half the face's height, so 20 becomes 10.
    const Case cases[] = {
        { Segment::single, 3.0f, { 1, 1, 58, 20 }, 3.0f },
        { Segment::single, 20.0f, { 1, 1, 58, 20 }, 10.0f },
        { Segment::left, 3.0f, { 1, 1, 59, 20 }, 3.0f },
        { Segment::middle, 3.0f, { 0, 1, 60, 20 }, 3.0f },
        { Segment::right, 3.0f, { 0, 1, 59, 20 }, 3.0f },
    };
    for (const auto& c : cases)
    {
        const auto face = KorvoControlButton::faceBounds (60, 22, c.segment);
        EXPECT_EQ (face, c.face) << static_cast<int> (c.segment);
        EXPECT_FLOAT_EQ (KorvoControlButton::cornerSize (face, c.radius), c.corner);
    }
}

TEST (KorvoControlButtonTest, ADisabledButtonFillsAtFortyPercentOfItsAlpha)
{
    const auto fillAlpha = [] (bool enabled) {
        // No size is set here, so the test relies on the constructor giving one that covers (30,
        // 11). The empty label keeps text out of that pixel.
        KorvoControlButton button ("", juce::Colour (0xFFFF0000));
        button.setVisible (true);
        button.setEnabled (enabled);
        return static_cast<int> (paintOf (button, false).getPixelAt (30, 11).getAlpha());
    };
    const auto enabled = fillAlpha (true);
    EXPECT_NEAR (enabled, 0.15 * 255, 1.0);
    // Compared with the alpha measured above, not with a computed one: about 38 when enabled gives
    // about 15 when disabled.
    EXPECT_NEAR (fillAlpha (false), 0.4 * enabled, 1.0);
}

TEST (KorvoControlButtonTest, ADisabledButtonDimsItsIconButNotItsLabel)
{
    const auto paintWith = [] (bool enabled, const juce::String& text) {
        KorvoControlButton button (text, juce::Colours::orange);
        button.setSize (120, 30);
        button.setVisible (true);
        button.setEnabled (enabled);
        // The transparent colours leave the white icon and label as the only sources of alpha.
        button.setCustomColours (juce::Colours::transparentBlack, juce::Colours::transparentBlack, juce::Colours::white,
                                 juce::Colours::white);
        button.setIcon (whiteBar());
        return paintOf (button, false);
    };
    // Takes the highest alpha in an area, because which pixels a glyph covers fully depends on the
    // font.
    const auto brightest = [] (const juce::Image& image, juce::Rectangle<int> area) {
        int alpha = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                alpha = juce::jmax (alpha, static_cast<int> (image.getPixelAt (x, y).getAlpha()));
        return alpha;
    };

    // Icon alone, centred: fitted into a square of 0.7 x 26 at (50.9, 5.9).
    EXPECT_EQ (paintWith (true, {}).getPixelAt (60, 15).getAlpha(), 255);
    // The 2:1 bar fits the 18.2 square as 18.2 x 9.1, so when centred it spans roughly y 10.5 to
    // 19.5 and covers (60, 15). Dimmed, 255 becomes 102.
    EXPECT_NEAR (paintWith (false, {}).getPixelAt (60, 15).getAlpha(), 0.4 * 255, 1.0);

    // With text, the label starts after the icon's box and keeps its full colour.
    const auto labelArea = juce::Rectangle<int> (30, 2, 86, 26);
    EXPECT_EQ (brightest (paintWith (false, "LOOP"), labelArea), brightest (paintWith (true, "LOOP"), labelArea));
    // Guards the comparison above, which would also hold if no label were drawn at all.
    EXPECT_GT (brightest (paintWith (false, "LOOP"), labelArea), 200);
}

TEST (ButtonFacesTest, HoverTintAndBrightenValues)
{
    struct Case
    {
        juce::Colour in, tinted;
    };
    const Case cases[] = {
        { juce::Colour (0xFF000000), juce::Colour (0xFF2A2A2A) }, // 255 / 6 = 42.5, truncated
        { juce::Colour (0xFFFFFFFF), juce::Colour (0xFFD4D4D4) }, // 255 x 5 / 6 = 212.5, truncated
        { juce::Colour (0x80F2B708), juce::Colour (0x80C99806) }, // bright: darkened, alpha kept
    };
    for (const auto& c : cases)
        EXPECT_EQ (hoverTint (c.in), c.tinted) << c.in.toString();

    EXPECT_EQ (KorvoControlButton::brighten (juce::Colour (0xFF000000)), juce::Colour (0xFF121212)); // 255 - 236.1
}

TEST (ButtonFacesTest, CloseGlyphPlacesItsIconOnTheTargetLine)
{
    const auto icon = whiteBar();
    const auto centred = makeCloseGlyph (100, 40, 4, juce::Colours::black, juce::Colours::white, 2, icon.get(), 0, 0);
    const auto anchored = makeCloseGlyph (100, 40, 4, juce::Colours::black, juce::Colours::white, 2, icon.get(), 5, 30);

    // Background, border and icon; the icon is the last child.
    ASSERT_EQ (centred->getNumChildComponents(), 3);
    // A drawable's own bounds leave out its transform, so both are combined to get the place where
    // the icon appears in the face.
    const auto iconBounds = [] (juce::DrawableComposite& face) {
        auto* child = dynamic_cast<juce::Drawable*> (face.getChildComponent (face.getNumChildComponents() - 1));
        return child->getDrawableBounds().transformedBy (child->getTransform());
    };
    // Centred in 100 x 40, the icon lands at (100 - 20) / 2 = 40 and (40 - 10) / 2 = 15. With a
    // target line of 30 its middle sits on that line, so its top is 30 - 10 / 2 = 25, while x
    // stays the same.
    EXPECT_EQ (iconBounds (*centred), juce::Rectangle<float> (40, 15, 20, 10));
    EXPECT_EQ (iconBounds (*anchored), juce::Rectangle<float> (40, 25, 20, 10));
    EXPECT_EQ (makeAlertCloseGlyph()->getNumChildComponents(), 1);
}

TEST (TransparentHotspotTest, AReleaseAfterADragIsNoClick)
{
    auto hotspot = makeTransparentHotspot (false);
    auto clicks = 0;
    hotspot->onClick = [&clicks] { ++clicks; };
    EXPECT_TRUE (hotspot->hitTest (0, 0));

    // Both releases arrive without a press before them, so the outcome rests on the release event
    // alone. The first is flagged as the end of a drag, the second as a click.
    hotspot->mouseUp (SyntheticMouse::event (*hotspot, { 2, 2 }, SyntheticMouse::left(), false));
    hotspot->mouseUp (SyntheticMouse::event (*hotspot, { 2, 2 }, SyntheticMouse::left(), true));
    EXPECT_EQ (clicks, 1);
}
