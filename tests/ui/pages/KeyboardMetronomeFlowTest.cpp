#include "plugin/ui/pages/metronome/MetronomeLayout.h"
#include "ui/pages/PagesFlowSupport.h"
#include "ui/screen/WaveformFlowFixture.h"

using namespace korvo::test;

namespace
{
// A track page of the real Standalone: its chop keyboard plays and lights, and the metronome and
// drum machine keep time, every step heard on the private sound server and photographed.
class KeyboardMetronomeFlowTest : public WaveformFlowFixture
{
protected:
    KeyboardMetronomeFlowTest() : WaveformFlowFixture ("korvo-keyboard-home", "keyboard-flow") {}

    static constexpr int metronomeX = 20, metronomeY = 3;

    juce::Point<int> inMetronome (juce::Point<int> p) const { return p + juce::Point<int> (metronomeX, metronomeY); }

    MetronomeLayout::Areas areas (int width = MetronomeLayout::compactWidth) const { return MetronomeLayout::compute (width, 60); }

    // The onsets heard while the drums run for a while after the action; marks, when given, say
    // where in the take the action began and ended.
    std::vector<double> onsetsAfter (const juce::String& name, std::function<void()> action, int listenMs = 3500, TakeMarks* marks = nullptr)
    {
        TakeMarks around;
        auto actionEnd = 0.0;
        const auto take = recordWhile (name, [&] {
            action();
            actionEnd = secondsWritten (home.getChildFile (name + ".raw"));
            juce::Thread::sleep (listenMs);
        }, Listen::fixedTime, &around);
        if (marks != nullptr)
            *marks = { around.actionStart, actionEnd };
        return take.getNumSamples() == 0 ? std::vector<double> { -1.0 } : onsetTimes (take, rate);
    }

    // Clicks at a steady pace, as a player taps.
    void tapAt (juce::Point<int> logical, int taps, double intervalMs)
    {
        moveTo (logical);
        // One xdotool keeps the time between the taps: a program started for each tap would add
        // its start-up, which a busy machine stretches, to every interval.
        juce::StringArray chain;
        for (int i = 0; i < taps; ++i)
        {
            if (i > 0)
                chain.addArray ({ "sleep", juce::String (intervalMs / 1000.0, 3) });
            chain.addArray ({ "mousedown", "1", "mouseup", "1" });
        }
        XScreen::xdotool (chain);
    }

    juce::Point<int> tempoField() const { return inMetronome (areas().tempoBox.getCentre()); }

    juce::Image tempoBoxIn (const juce::Image& shot) const
    {
        return shot.getClippedImage (onScreen (areas().tempoBox + juce::Point<int> (metronomeX, metronomeY))).createCopy();
    }

    // Waits until the tempo box shows something other than it does in `shot`, which becomes the
    // new screenshot: each edit is seen before the next key, so a lost one fails where it was lost.
    // Every step here changes a few hundred pixels (the field's frame, its selection); the caret's
    // blink changes fewer than fifty.
    bool tempoBoxChanged (const juce::String& step, juce::Image& shot)
    {
        const auto before = tempoBoxIn (shot);
        bool changed = false;
        shot = waitForShot (step, [&] (const juce::Image& s) { return differingPixels (before, tempoBoxIn (s), 30) > 100; }, &changed);
        return changed;
    }

    // A click on the tempo; the box as it was just before, pointer over it, for tempoBoxChanged.
    juce::Image clickTempoField()
    {
        moveTo (tempoField());
        auto shot = XScreen::grab();
        XScreen::xdotool ({ "click", "1" });
        return shot;
    }

    CanvasKeys keys;
};
} // namespace

TEST_F (KeyboardMetronomeFlowTest, KeysPlayAndLightAndTheMetronomeKeepsTime)
{
    startAndImport();
    ASSERT_FALSE (HasFatalFailure());
    saveChopAtFirstBurst();
    moveTo ({ 700, 300 });

    // The saved chop takes the first key; the chops follow; keys below middle C are out of range.
    const auto keysShown = [&] (const juce::Image& s) {
        return brightnessAround (s, onScreen (keys.key (60))) > brightnessAround (s, onScreen (keys.key (59))) + 0.04f
               && warmthAround (s, onScreen (keys.key (60))) > warmthAround (s, onScreen (keys.key (62))) + 20;
    };
    const auto idle = waitForShot ("keyboard-idle", keysShown);
    EXPECT_GT (brightnessAround (idle, onScreen (keys.key (60))), brightnessAround (idle, onScreen (keys.key (59))) + 0.04f)
        << "chop keys are bright, the rest grey";
    EXPECT_GT (warmthAround (idle, onScreen (keys.key (60))), warmthAround (idle, onScreen (keys.key (62))) + 20)
        << "the saved chop's key is accented";

    // Hover writes the key's line into the info bar.
    const auto infoBar = onScreen (PluginInterface::infobarBounds());
    const auto barBefore = idle.getClippedImage (infoBar).createCopy();
    moveTo (keys.key (62));
    const auto hovered = waitForShot ("key-hovered", [&] (const juce::Image& s) {
        return differingPixels (barBefore, s.getClippedImage (infoBar).createCopy(), 30) > 50
               && warmthAround (s, onScreen (keys.key (62))) > warmthAround (idle, onScreen (keys.key (62))) + 8;
    });
    EXPECT_GT (differingPixels (barBefore, hovered.getClippedImage (infoBar).createCopy(), 30), 50) << "the info bar shows the key";
    EXPECT_GT (warmthAround (hovered, onScreen (keys.key (62))), warmthAround (idle, onScreen (keys.key (62))) + 8) << "and the key shows its hover";

    // A click on the saved chop's key plays it: the output starts with its burst, after the click.
    // (The saved chop starts inside the burst's decay, so its first sound is the onset.)
    TakeMarks clicked;
    const auto played = onsetsAfter ("key-click", [this] { click (keys.key (60)); }, 0, &clicked);
    ASSERT_FALSE (played.empty()) << "the click plays the saved chop";
    EXPECT_GE (played.front(), clicked.actionStart) << "nothing sounds before the click";

    // While a chop plays its key is lit (a chop key: peach when lit, a faint peach when hovered).
    // The last chop key's chop holds the last burst and lights its key for about a second, long
    // enough to be seen however slowly the screen is grabbed; the first chops' keys light for
    // less than 100 ms.
    constexpr int longChopKey = 71;
    moveTo (keys.key (longChopKey));
    const auto before = warmthAround (shoot ("before-press", 1500), onScreen (keys.key (longChopKey)));
    XScreen::xdotool ({ "mousedown", "1" });
    const auto held = waitForShot ("key-held", [&] (const juce::Image& s) { return warmthAround (s, onScreen (keys.key (longChopKey))) > before + 10; });
    XScreen::xdotool ({ "mouseup", "1" });
    EXPECT_GT (warmthAround (held, onScreen (keys.key (longChopKey))), before + 10) << "the key lights while its chop plays";
    moveTo ({ 700, 300 });

    // The metronome preset, then the click on: beats at 120 BPM.
    const auto compact = areas();
    click (inMetronome (compact.previousPreset.getCentre()));
    shoot ("metronome-preset");
    auto onsets = onsetsAfter ("metronome-120", [&] { click (inMetronome (compact.icon.getCentre())); });
    shoot ("metronome-on");
    ASSERT_GE (onsets.size(), 4u) << "clicks are heard";
    EXPECT_NEAR (medianInterval (onsets), 0.5, 0.012) << "one click a beat at 120 BPM";

    // Eight taps 400 ms apart set 150 BPM. The tempo is the mean interval since the first tap, as
    // the application took the taps; the clicks after the last tap keep it.
    TakeMarks taps;
    onsets = onsetsAfter ("metronome-tapped", [&] { tapAt (inMetronome (compact.tap.getCentre()), 8, 400.0); }, 3500, &taps);
    shoot ("tapped");
    const auto tapped = onsetsFrom (onsets, taps.actionEnd + 0.4);
    ASSERT_GE (tapped.size(), 3u);
    EXPECT_NEAR (medianInterval (tapped), 0.4, 0.02) << "the tapped tempo";

    // Typed: 90, Return.
    auto box = clickTempoField();
    ASSERT_TRUE (tempoBoxChanged ("bpm-field-open", box)) << "the click opens the tempo field";
    XScreen::xdotool ({ "type", "90" });
    ASSERT_TRUE (tempoBoxChanged ("bpm-90-typed", box)) << "the digits show in the field";
    TakeMarks entered;
    onsets = onsetsAfter ("metronome-90", [&] { key ("Return"); }, 3500, &entered);
    shoot ("bpm-typed");
    const auto typed = onsetsFrom (onsets, entered.actionEnd + 0.5);
    ASSERT_GE (typed.size(), 3u);
    EXPECT_NEAR (medianInterval (typed), 60.0 / 90.0, 0.012);

    // Up three times and Down once give 92; Escape afterwards leaves it.
    box = clickTempoField();
    ASSERT_TRUE (tempoBoxChanged ("bpm-field-reopened", box)) << "the click opens the tempo field again";
    key ("Up");
    key ("Up");
    key ("Up");
    key ("Down");
    EXPECT_TRUE (tempoBoxChanged ("bpm-stepped", box)) << "Up and Down change the value in the field";
    key ("Return");
    EXPECT_TRUE (tempoBoxChanged ("bpm-stepped-entered", box)) << "Return closes the field";
    box = clickTempoField();
    ASSERT_TRUE (tempoBoxChanged ("bpm-field-open-for-200", box)) << "the click opens the tempo field a third time";
    XScreen::xdotool ({ "type", "200" });
    EXPECT_TRUE (tempoBoxChanged ("bpm-200-typed", box)) << "the digits show in the field";
    key ("Escape");
    EXPECT_TRUE (tempoBoxChanged ("bpm-200-escaped", box)) << "Escape closes the field";
    moveTo ({ 700, 300 });
    onsets = onsetsAfter ("metronome-92", [] {}, 4500);
    shoot ("bpm-escaped");
    ASSERT_GE (onsets.size(), 5u);
    EXPECT_NEAR (medianInterval (onsets), 60.0 / 92.0, 0.006) << "92 BPM, and the escaped 200 did not land";

    // CUSTOM (before the metronome in the cycle) is empty: silence until two kicks are set.
    const auto presetBox = onScreen (compact.presetBox + juce::Point<int> (metronomeX, metronomeY));
    const auto metronomeShot = shoot ("before-custom");
    click (inMetronome (compact.previousPreset.getCentre()));
    moveTo ({ 700, 300 });
    const auto presetChanged = [&] (const juce::Image& s) {
        return differingPixels (metronomeShot.getClippedImage (presetBox).createCopy(), s.getClippedImage (presetBox).createCopy(), 30) > 20;
    };
    const auto customShot = waitForShot ("custom-preset", presetChanged);
    EXPECT_TRUE (presetChanged (customShot)) << "the preset name changes";
    onsets = onsetsAfter ("custom-empty", [] {}, 2000);
    EXPECT_TRUE (onsets.empty()) << "an empty pattern is silent";

    const auto grid = MetronomeLayout::grid (compact.grid, 16, false);
    click (inMetronome (grid.cellCentre (2, 0).toInt()));
    click (inMetronome (grid.cellCentre (2, 8).toInt()));
    moveTo ({ 700, 300 });
    shoot ("kicks-set");
    onsets = onsetsAfter ("kicks", [] {}, 5000);
    ASSERT_GE (onsets.size(), 3u) << "the kicks are heard";
    EXPECT_NEAR (medianInterval (onsets), 8 * 60.0 / 92.0 / 4.0, 0.015) << "a kick every half bar";

    // EXPAND widens the widget to 32 steps.
    const auto frameEdge = onScreen (juce::Point<int> (metronomeX + MetronomeLayout::expandedWidth - 1, metronomeY + 30));
    const auto narrow = shoot ("sixteen-steps");
    click (inMetronome (compact.length.getCentre()));
    moveTo ({ 700, 300 });
    const auto wide = waitForShot ("thirty-two-steps", [&] (const juce::Image& s) {
        return s.getPixelAt (frameEdge.x, frameEdge.y).getBrightness() > narrow.getPixelAt (frameEdge.x, frameEdge.y).getBrightness() + 0.05f;
    });
    EXPECT_GT (wide.getPixelAt (frameEdge.x, frameEdge.y).getBrightness(), narrow.getPixelAt (frameEdge.x, frameEdge.y).getBrightness() + 0.05f)
        << "the frame reaches 460 pixels";

    // SYNC only works inside a host: in the Standalone it stays as it was.
    const auto expanded = areas (MetronomeLayout::expandedWidth);
    const auto syncBox = onScreen (expanded.sync + juce::Point<int> (metronomeX, metronomeY));
    click (inMetronome (expanded.sync.getCentre()));
    moveTo ({ 700, 300 });
    const auto afterSync = shoot ("sync-clicked");
    EXPECT_LT (differingPixels (wide.getClippedImage (syncBox).createCopy(), afterSync.getClippedImage (syncBox).createCopy(), 30), 5);

    // Off again: silence once the icon shows it off, but for what the sound server already held.
    const auto icon = onScreen (expanded.icon + juce::Point<int> (metronomeX, metronomeY));
    moveTo (inMetronome (expanded.icon.getCentre()));
    const auto iconOn = shoot ("before-off").getClippedImage (icon).createCopy();
    TakeMarks off;
    bool shownOff = false;
    onsets = onsetsAfter ("metronome-off", [&] {
        XScreen::xdotool ({ "click", "1" });
        waitForShot ("metronome-off", [&] (const juce::Image& s) { return differingPixels (iconOn, s.getClippedImage (icon).createCopy(), 30) > 20; },
                     &shownOff);
    }, 2500, &off);
    ASSERT_TRUE (shownOff) << "the icon shows the drums off";
    EXPECT_TRUE (onsetsFrom (onsets, off.actionEnd + 0.5).empty()) << "the drums stop";
}
