/*
 * Plays presses, drags and releases on a minimap and compares the windows it asks for with
 * fractions worked out by hand. A callback records each request and sets it as the new view, so
 * the next mouse step starts from the window the last one produced. Hit tests and rendered pixels
 * cover edges, saved chops and the disabled state, and the last test checks how a magnifier frames
 * its stack.
 */
#include "plugin/ui/waveform/ChopAnchorMagnifier.h"
#include "plugin/ui/waveform/WaveformMinimap.h"
#include "WaveformFixture.h"

#include <gtest/gtest.h>

using korvo::test::SyntheticMouse;

namespace
{
// 105 x 40 px, so fraction f sits at x = 5 + 100 f; a 10 s track; the screen echoes every window
// request back into the minimap, as the waveform does.
struct MinimapFixture
{
    MinimapFixture()
    {
        minimap.setBounds (0, 0, 105, 40);
        minimap.getTrackLengthSeconds = [] { return 10.0f; };
        minimap.onWindowChanged = [this] (float a, float b) {
            requests.emplace_back (a, b);
            // Relies on setViewWindow not reporting back through onWindowChanged, which would
            // recurse; one press is expected to leave exactly one request.
            minimap.setViewWindow (a, b);
        };
        minimap.setEnabled (true);
    }

    void press (float x, float y = 20.0f, juce::ModifierKeys mods = SyntheticMouse::left())
    {
        minimap.mouseDown (SyntheticMouse::event (minimap, { x, y }, mods));
    }
    void dragTo (float x, float y = 20.0f)
    {
        minimap.mouseDrag (SyntheticMouse::event (minimap, { x, y }, SyntheticMouse::left(), true));
    }
    void release (float x, float y = 20.0f) { minimap.mouseUp (SyntheticMouse::event (minimap, { x, y })); }

    WaveformMinimap minimap { {}, 0 };
    std::vector<std::pair<float, float>> requests;
};
} // namespace

TEST (WaveformMinimapTest, ClicksCentreTheWindowAndDragsMoveItWithoutAJump)
{
    MinimapFixture f;
    f.minimap.setViewWindow (0.5f, 0.7f);
    // The window covers x = 55 to 75, so this press lands outside it. Fraction (25 - 5) / 100 =
    // 0.2 becomes the centre, and half the width of 0.2 on each side gives 0.1 to 0.3.
    f.press (25.0f);
    ASSERT_EQ (f.requests.size(), 1u);
    EXPECT_NEAR (f.requests[0].first, 0.1f, 1.0e-6f);
    EXPECT_NEAR (f.requests[0].second, 0.3f, 1.0e-6f);
    f.dragTo (25.0f);
    EXPECT_NEAR (f.requests.back().first, 0.1f, 1.0e-6f) << "no jump on the first step";
    f.dragTo (35.0f);
    EXPECT_NEAR (f.requests.back().first, 0.2f, 1.0e-6f);
    EXPECT_NEAR (f.requests.back().second, 0.4f, 1.0e-6f);
    f.release (35.0f);

    // The start edge stops one minimum window (a quarter second of 10 s) before the end.
    f.minimap.setViewWindow (0.4f, 0.6f);
    // x = 45 is the start edge itself (5 + 100 * 0.4), so the drag resizes instead of moving. x =
    // 95 would put the start at 0.9, but it is held at 0.6 - 0.025 = 0.575.
    f.press (45.0f);
    f.dragTo (95.0f);
    EXPECT_NEAR (f.requests.back().first, 0.575f, 1.0e-6f);
    EXPECT_NEAR (f.requests.back().second, 0.6f, 1.0e-6f);
    f.release (95.0f);

    f.press (50.0f, 20.0f, SyntheticMouse::right());
    EXPECT_EQ (f.requests.back(), (std::pair { 0.0f, 1.0f }));
}

TEST (WaveformMinimapTest, ClickingASavedChopZoomsToItWithASecondEachSide)
{
    MinimapFixture f;
    f.minimap.setSavedChops ({ { 0.4f, 0.5f, 0, 0, 1 } });
    // The chop covers x = 45 to 55, so 58 is 3 px past its end and 60 is 5 px past it.
    EXPECT_EQ (f.minimap.savedChopAtMinimap (52.0f, 20.0f), 0);
    EXPECT_EQ (f.minimap.savedChopAtMinimap (58.0f, 20.0f), 0) << "within 4 px of its end";
    EXPECT_EQ (f.minimap.savedChopAtMinimap (60.0f, 20.0f), -1);
    f.press (50.0f);
    f.release (50.0f);
    ASSERT_FALSE (f.requests.empty());
    // The chop lasts from 4 s to 5 s; a second on each side makes 3 s to 6 s.
    EXPECT_NEAR (f.requests.back().first, 0.3f, 1.0e-6f);
    EXPECT_NEAR (f.requests.back().second, 0.6f, 1.0e-6f);

    // While disabled the minimap ignores the mouse and shows no window.
    f.minimap.setEnabled (false);
    f.requests.clear();
    f.press (20.0f);
    f.press (20.0f, 20.0f, SyntheticMouse::right());
    EXPECT_TRUE (f.requests.empty());
    const auto image = korvo::test::render (f.minimap);
    // x = 100 is fraction 0.95, outside the zoomed window of 0.3 to 0.6, so an enabled minimap
    // would be shaded here.
    EXPECT_EQ (image.getPixelAt (100, 20).getAlpha(), 0) << "no shade outside the window";
    f.minimap.setEnabled (true);
    f.minimap.setViewWindow (0.0f, 0.5f);
    EXPECT_GT (korvo::test::render (f.minimap).getPixelAt (100, 20).getAlpha(), 0);
}

TEST (WaveformMinimapTest, EdgesAreHitWithinFiveAndAHalfPixels)
{
    MinimapFixture f;
    f.minimap.setViewWindow (0.3f, 0.35f);
    using M = WaveformMinimap::DragMode;
    EXPECT_EQ (f.minimap.windowHitAt (35.0f), M::startEdge);
    // With edges at x = 35 and 40 both are within reach; the end is 1 px away, the start 4 px.
    EXPECT_EQ (f.minimap.windowHitAt (39.0f), M::endEdge) << "nearer the end edge";
    EXPECT_EQ (f.minimap.windowHitAt (45.5f), M::endEdge);
    EXPECT_EQ (f.minimap.windowHitAt (46.0f), M::none);
    f.minimap.setViewWindow (0.3f, 0.6f);
    EXPECT_EQ (f.minimap.windowHitAt (50.0f), M::window);
}

TEST (ChopAnchorMagnifierTest, FramesItsStackWithoutLabels)
{
    ChopAnchorMagnifier magnifier (4);
    magnifier.setBounds (0, 0, 160, 140);
    // A frame of 2 px on each side leaves 160 - 4 by 140 - 4.
    EXPECT_EQ (magnifier.getStack().getBounds(), juce::Rectangle<int> (2, 2, 156, 136));
    EXPECT_FALSE (magnifier.getStack().getChopLayer().isShowingLabels());
    const auto image = korvo::test::render (magnifier);
    EXPECT_EQ (image.getPixelAt (80, 70).getARGB(), 0xFF000000u);
    EXPECT_EQ (image.getPixelAt (0, 70).getARGB(), 0xFF4A3D2Cu) << "outline colour at the left edge";
}
