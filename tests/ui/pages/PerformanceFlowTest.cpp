#include "ui/pages/PerformanceFlowFixture.h"

using namespace korvo::test;

namespace
{
class PerformanceFlowTest : public PerformanceFlowFixture
{
protected:
    PerformanceFlowTest() : PerformanceFlowFixture ("korvo-performance-home", "performance-flow") {}
};
} // namespace

TEST_F (PerformanceFlowTest, SavedChopsOfEveryTrackPlayBankByBankWithUndoableSwitches)
{
    const auto shot = startOnRecordPage();
    ASSERT_FALSE (HasFatalFailure());
    for (int k = 0; k < 4; ++k)
        EXPECT_GT (inkedPixels (shot, stripRow (k)), 200) << "strip " << k;
    const auto gap = stripRow (1).getY() - stripRow (0).getBottom();
    EXPECT_LT (inkedPixels (shot, { 20, stripRow (0).getBottom() + 3, 1444, gap - 6 }), 20) << "the strips stand apart";
    EXPECT_LT (inkedPixels (shot, { 20, stripRow (3).getBottom() + 3, 1444, CanvasKeys::top - stripRow (3).getBottom() - 6 }), 20)
        << "no fifth strip";
    EXPECT_GT (inkedPixels (shot, button (0)), 50) << "OVERLAP shows with two tracks or more";
    EXPECT_GT (inkedPixels (shot, button (4)), 50) << "the bank group shows past 64 saved chops";
    EXPECT_LT (inkedPixels (shot, { 0, 84, button (0).getX() - 20, 30 }), 5) << "the host switches are hidden in the Standalone";

    // Saved chops of two tracks from the keys: track B's first burst, track C's second. The strips
    // show as soon as the reopened tracks' audio is in, but on a loaded machine the reopen's jobs
    // can hold the audio a while longer, and a key pressed meanwhile plays nothing; the key is
    // pressed again, as a user would, until it sounds.
    auto onset = -1.0;
    for (int attempt = 0; attempt < 20 && onset < 0.6; ++attempt)
        onset = onsetWhile ("track-b", [this] { holdKey (60 + 20); }, Listen::fixedTime);
    EXPECT_GE (onset, 0.6);
    onset = onsetWhile ("track-c", [this] { holdKey (60 + 41); });
    EXPECT_GE (onset, 0.6);
    shoot ("played-tracks");

    // Force Midi Hold: the tone sounds while the key is held, and stops when it is let go.
    const auto held = recordWhile ("held", [this] { holdKey (60, 500); });
    ASSERT_GT (held.getNumSamples(), 0);
    const auto loud = loudSeconds (held, rate);
    EXPECT_GT (loud, 0.3) << "the tone plays while held";
    EXPECT_LT (loud, 1.2) << "and stops on release, long before its 4 s";

    // The next bank: key 60 plays saved chop 65 (track D's fifth), key 61 has nothing to play.
    moveTo ({ 700, 40 });
    const auto firstBank = shoot ("bank-1");
    click (button (5).getCentre());
    moveTo ({ 700, 40 });
    const auto greyedOut = [&] (const juce::Image& s) {
        return brightnessAround (s, onScreen (keys.key (62))) < brightnessAround (firstBank, onScreen (keys.key (62))) - 0.04f;
    };
    EXPECT_TRUE (greyedOut (waitForShot ("bank-2", greyedOut))) << "keys past the last saved chop grey out";
    onset = onsetWhile ("bank-2-key", [this] { holdKey (60); });
    EXPECT_GE (onset, 0.6) << "saved chop 65 plays";
    onset = onsetWhile ("bank-2-empty-key", [this] { holdKey (62); }, Listen::fixedTime);
    EXPECT_LT (onset, 0.0) << "a key without a saved chop plays nothing";
    click (button (3).getCentre());

    // OVERLAP and FORCE MIDI HOLD switch, and undo switches them back.
    for (int b : { 0, 1 })
    {
        moveTo ({ 700, 40 });
        const auto centre = onScreen (button (b).getCentre().translated (-button (b).getWidth() / 2 + 6, 0));
        const auto offShot = shoot ("switch-" + juce::String (b) + "-before");
        const auto switched = [&] (const juce::Image& s) { return std::abs (brightnessAround (s, centre) - brightnessAround (offShot, centre)) > 0.2f; };
        click (button (b).getCentre());
        moveTo ({ 700, 40 });
        const auto onShot = waitForShot ("switch-" + juce::String (b) + "-clicked", switched);
        EXPECT_TRUE (switched (onShot)) << "button " << b << " changes";
        key ("ctrl+z");
        const auto restored = [&] (const juce::Image& s) { return std::abs (brightnessAround (s, centre) - brightnessAround (offShot, centre)) <= 0.05f; };
        const auto undone = waitForShot ("switch-" + juce::String (b) + "-undone", restored);
        EXPECT_NEAR (brightnessAround (undone, centre), brightnessAround (offShot, centre), 0.05f) << "undo restores button " << b;
    }
}
