#include "ui/screen/WaveformFlowFixture.h"

using namespace korvo::test;

namespace
{
// Chop points are dragged, a chop is saved, played and undone, and the wheel zooms in.
class WaveformFlowTest : public WaveformFlowFixture
{
protected:
    WaveformFlowTest() : WaveformFlowFixture ("korvo-waveform-home", "waveform-flow") {}
};
} // namespace

TEST_F (WaveformFlowTest, ImportSeeDragSavePlayUndoAndZoom)
{
    startAndImport();
    ASSERT_FALSE (HasFatalFailure());
    const auto& columns = importedBars;
    const auto& markers = importedMarkers;
    const auto emptyPool = poolArea (shoot ("imported"));
    for (const auto start : burstStarts)
        EXPECT_TRUE (fractionHasBars (columns, (start + 0.02) / seconds, (start + 0.08) / seconds)) << "bars where the burst at " << start << " s is";
    for (const auto quiet : { 1.0, 2.0, 3.0 })
        EXPECT_FALSE (fractionHasBars (columns, (quiet - 0.1) / seconds, (quiet + 0.1) / seconds)) << "no bars in the silence at " << quiet << " s";
    ASSERT_GE (markers.size(), 3u) << "chop points show";

    // Drag a chop point that has room on its right.
    std::optional<int> from;
    for (size_t i = 0; i < markers.size() && ! from; ++i)
        if ((i + 1 == markers.size() ? waveform.getRight() : markers[i + 1]) - markers[i] > 120 && markers[i] - waveform.getX() > 20)
            from = markers[i];
    ASSERT_TRUE (from.has_value());
    const auto to = *from + 60;
    moveTo ({ *from, waveform.getY() + 3 });
    XScreen::xdotool ({ "mousedown", "1" });
    for (int step = 1; step <= 6; ++step)
        moveTo ({ *from + step * 10, waveform.getY() + 3 });
    XScreen::xdotool ({ "mouseup", "1" });
    moveTo ({ 700, 700 });
    const auto near = [] (const std::vector<int>& xs, int x) {
        return std::any_of (xs.begin(), xs.end(), [x] (int m) { return std::abs (m - x) <= 3; });
    };
    const auto afterDrag = markerColumns (waitForShot ("point-dragged", [&] (const juce::Image& s) { return near (markerColumns (s), to); }));
    EXPECT_TRUE (near (afterDrag, to)) << "the point sits where it was dropped";
    EXPECT_FALSE (near (afterDrag, *from)) << "and no longer where it was";

    const auto saved = saveChopAtFirstBurst();
    EXPECT_GT (differingPixels (emptyPool, poolArea (saved)), 500) << "a tile joins the pool";

    // The digit 1 plays the page's first saved chop; the output starts with its burst.
    const auto keyOnset = onsetWhile ("key", [] { XScreen::xdotool ({ "key", "1" }); });
    EXPECT_GE (keyOnset, 0.6) << "the computer keyboard plays the saved chop, after the key goes down";
    shoot ("played-from-key");

    // The tile plays it too: its play area lies in its lower part, left of the save tile.
    const auto drawn = XScreen::boxNotOfBackdrop (saved, onScreen (pool));
    ASSERT_TRUE (drawn.has_value());
    const auto tileLeft = drawn->getX() - checks.getCanvas().getX();
    const auto tileOnset = onsetWhile ("tile", [&] { click ({ tileLeft + 30, pool.getY() + 70 }); });
    EXPECT_GE (tileOnset, 0.6) << "a click on the tile plays the saved chop";
    moveTo ({ 700, 700 });
    shoot ("played-from-tile");

    // Undo the save, then the drag.
    key ("ctrl+z");
    const auto undoneSave = waitForShot ("save-undone", [&] (const juce::Image& s) { return differingPixels (emptyPool, poolArea (s)) < 500; });
    EXPECT_LT (differingPixels (emptyPool, poolArea (undoneSave)), 500) << "the pool is empty again";
    key ("ctrl+z");
    const auto undoneDrag = markerColumns (waitForShot ("drag-undone", [&] (const juce::Image& s) { return near (markerColumns (s), *from); }));
    EXPECT_TRUE (near (undoneDrag, *from)) << "the point is back";
    EXPECT_FALSE (near (undoneDrag, to));

    // Wheel notches over the second burst zoom in around the pointer; the zoomed bars come from the
    // track's zoom pyramid, which reads the engine's audio: the burst spreads over the part of the
    // waveform its new window gives it and the silences around it stay empty.
    // Five notches in, each a factor 0.8, around the pointer at 41.25 % (1.65 s).
    constexpr double anchor = 0.4125, ratio = 0.32768;
    moveTo ({ waveform.getX() + (int) std::lround (anchor * waveform.getWidth()), waveform.getY() + 90 });
    for (int notch = 0; notch < 5; ++notch)
    {
        XScreen::xdotool ({ "click", "4" });
        juce::Thread::sleep (60);
    }
    const auto windowStart = anchor * (1.0 - ratio) * seconds, windowLength = ratio * seconds;
    const auto inWindow = [&] (double at) { return (at - windowStart) / windowLength; };

    std::vector<bool> zoomed;
    waitForShot ("zoomed", [&] (const juce::Image& s) {
        zoomed = barColumns (s);
        return fractionHasBars (zoomed, inWindow (1.52), inWindow (1.62));
    });
    EXPECT_TRUE (fractionHasBars (zoomed, inWindow (1.52), inWindow (1.62))) << "the burst at 1.5 s, spread wide";
    EXPECT_FALSE (fractionHasBars (zoomed, inWindow (1.15), inWindow (1.42))) << "the silence before it";
    EXPECT_FALSE (fractionHasBars (zoomed, inWindow (1.95), inWindow (2.35))) << "and after it";
}
