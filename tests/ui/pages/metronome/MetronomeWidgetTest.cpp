/*
 * Drives the metronome widget with mouse, wheel and key events handed straight to its handlers,
 * and checks what reaches the model, the undo history, the info text and the picture. Presses act
 * on the model at once, while changes made without the widget, such as an undo, are picked up by
 * tick(), so tests call it before looking at the widget again. Time comes from a counter in the
 * fixture that tests advance by hand. Repaint counters show how little is redrawn during play.
 */
#include "plugin/ui/pages/metronome/MetronomeWidget.h"
#include "plugin/ui/screen/widgets/EmbeddedFonts.h"
#include "plugin/ui/screen/widgets/text/TextInput.h"
#include "support/AudioThreadGuard.h"
#include "ui/pages/PagesFixture.h"

#include <memory>

using namespace korvo::test;

namespace
{
class MetronomeWidgetTest : public PagesFixture
{
protected:
    void SetUp() override
    {
        // The base goes first, because the widget is built on editor().
        PagesFixture::SetUp();
        makeWidget();
    }

    void TearDown() override
    {
        // Reverse order: the widget goes before the base class tears down what it was built on.
        widget.reset();
        PagesFixture::TearDown();
    }

    void makeWidget()
    {
        widget.reset();
        const auto font = EmbeddedFonts::font (EmbeddedFonts::sofiaSansRegular(), 14.0f);
        widget = std::make_unique<MetronomeWidget> (editor(), font, font);
        // The callbacks hold this fixture, so the widget must not outlive it.
        widget->clock = [this] { return clockMs; };
        widget->onLayoutChanged = [this] { ++layoutChanges; };
        widget->setBounds (0, 0, 384, 60);
        widget->tick();
    }

    void pressAt (juce::Point<int> p, juce::ModifierKeys mods = SyntheticMouse::left())
    {
        widget->mouseDown (at (*widget, p.toFloat(), mods));
    }

    void wheelAt (juce::Point<int> p, float deltaY)
    {
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = deltaY;
        widget->mouseWheelMove (at (*widget, p.toFloat(), {}), wheel);
    }

    // A copy: changing it has no effect until setDrumMachine hands it back.
    Model::DrumMachine drums() { return model().copyDrumMachine(); }

    void selectPreset (int index)
    {
        auto d = drums();
        d.activeIndex = index;
        // The pattern belongs to the active index, so it is refreshed after the index changes and
        // before the model gets it.
        d.refreshActivePattern();
        model().setDrumMachine (d);
        widget->tick();
    }

    // Taken from the current grid, so the point follows the rows and steps of the preset shown.
    // Dropping the fraction moves it by less than a pixel, well within the cell.
    juce::Point<int> cell (int row, int step) { return widget->currentGrid().cellCentre (row, step).toInt(); }

    float bpm() { return model().clickTrack.bpm.load(); }

    std::unique_ptr<MetronomeWidget> widget;
    std::int64_t clockMs = 100000;
    int layoutChanges = 0;
};

TEST_F (MetronomeWidgetTest, IconGridSnareAndPresetPresses)
{
    const auto& a = widget->getAreas();
    pressAt (a.icon.getCentre());
    EXPECT_TRUE (model().clickTrack.enabled.load());
    EXPECT_EQ (undoSteps(), 0); // a quick switch, no undo step
    EXPECT_TRUE (lastInfoText().startsWith ("Drum machine is on."));

    const auto before = drums().pattern[2][4];
    pressAt (cell (2, 4));
    EXPECT_EQ (lastUndoName(), "Toggle Drum Step");
    EXPECT_NE (drums().pattern[2][4], before);
    EXPECT_EQ (drums().entries[(size_t) drums().activeIndex].kind, DrumPresetEntry::kindUser);

    pressAt (a.snareLabel.getCentre());
    EXPECT_EQ (lastUndoName(), "Snare Clap Swap");
    EXPECT_TRUE (drums().snareIsClap);
    EXPECT_TRUE (lastInfoText().startsWith ("Snare row plays a clap."));
    editor().undo();
    EXPECT_FALSE (drums().snareIsClap);

    // Count and index are read here because the presses above may have changed both.
    const auto steps = undoSteps();
    const auto active = (int) drums().activeIndex;
    pressAt (a.nextPreset.getCentre());
    EXPECT_EQ ((int) drums().activeIndex, active + 1);
    pressAt (a.previousPreset.getCentre());
    pressAt (a.previousPreset.getCentre());
    EXPECT_EQ ((int) drums().activeIndex, active - 1);
    EXPECT_EQ (undoSteps(), steps); // preset steps are not undone
    EXPECT_TRUE (lastInfoText().startsWith ("Previous preset: "));

    // From the first preset, one step back wraps to the last.
    selectPreset (0);
    pressAt (a.previousPreset.getCentre());
    EXPECT_EQ ((int) drums().activeIndex, (int) drums().entries.size() - 1);
    EXPECT_EQ (widget->getPresetName(), "CUSTOM");

    const auto text = lastInfoText();
    pressAt (a.presetBox.getCentre());
    EXPECT_EQ (lastInfoText(), text);
}

TEST_F (MetronomeWidgetTest, TempoArrowsTypingAndTheSyncedState)
{
    const auto& a = widget->getAreas();
    pressAt (a.raiseTempo.getCentre());
    EXPECT_FLOAT_EQ (bpm(), 121.0f);
    EXPECT_EQ (lastUndoName(), "Click BPM Change");
    // Shift makes the step 5: 121 - 5 = 116. The text is about the next plain press, hence 115.
    pressAt (a.lowerTempo.getCentre(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier));
    EXPECT_FLOAT_EQ (bpm(), 116.0f);
    EXPECT_EQ (lastInfoText(), "Lower the tempo to 115 BPM (hold Shift to step by 5).");

    wheelAt (a.grid.getCentre(), 1.0f); // the grid scrolls the tempo, not the pattern
    EXPECT_FLOAT_EQ (bpm(), 117.0f);
    wheelAt (a.icon.getCentre(), -1.0f);
    EXPECT_NEAR (model().clickTrack.volume.load(), 0.55f, 1e-5);
    EXPECT_EQ (lastUndoName(), "Click Volume Change");
    const auto active = (int) drums().activeIndex;
    wheelAt (a.presetBox.getCentre(), 1.0f);
    EXPECT_EQ ((int) drums().activeIndex, active + 1);

    // Synced to a host that reports a position: the tempo box shows the host's and is inert.
    auto d = drums();
    d.syncToDaw = true;
    model().setDrumMachine (d);
    model().runtimeStatus.hostPositionAvailable.store (true);
    model().lastHostTempo.store (98.0f);
    widget->tick();
    EXPECT_TRUE (widget->isSyncedToHost());
    EXPECT_FLOAT_EQ (widget->getShownBpm(), 98.0f);
    const auto steps = undoSteps();
    // Arrow, TAP and wheel must leave the history and the model's own 117 BPM alone, though 98 is
    // shown.
    pressAt (a.raiseTempo.getCentre());
    pressAt (a.tap.getCentre());
    wheelAt (a.tempoBox.getCentre(), 1.0f);
    EXPECT_EQ (undoSteps(), steps);
    EXPECT_FLOAT_EQ (bpm(), 117.0f);
    EXPECT_FALSE (widget->getBpmField().isVisible());
    EXPECT_TRUE (lastInfoText().startsWith ("Drum tempo: 98 BPM from your DAW while SYNC is on."));
}

TEST_F (MetronomeWidgetTest, TapTempoFollowsTheSteadyClockWithoutUndoSteps)
{
    const auto tap = widget->getAreas().tap.getCentre();
    // The first tap only starts the count, so the tempo stays at 120; the second, 400 ms later,
    // gives 60000 / 400 = 150.
    pressAt (tap);
    EXPECT_FLOAT_EQ (bpm(), 120.0f);
    clockMs += 400;
    pressAt (tap);
    EXPECT_FLOAT_EQ (bpm(), 150.0f);
    clockMs += 600;
    pressAt (tap);
    EXPECT_FLOAT_EQ (bpm(), 120.0f); // two intervals over 1000 ms
    // One millisecond over the 3 s limit. A first tap sets no tempo, so the 120 below is the value
    // left standing, not a new result.
    clockMs += 3001;
    pressAt (tap);
    EXPECT_FLOAT_EQ (bpm(), 120.0f); // a fresh count
    EXPECT_EQ (undoSteps(), 0);
}

// Escape leaves the tempo as it was; Return or a click elsewhere commits once.
TEST_F (MetronomeWidgetTest, TheBpmFieldCommitsOnceAndEscapeCancels)
{
    auto& field = widget->getBpmField();
    // ASSERT_NE returns without a value, so it cannot stand in a lambda that returns the editor;
    // the callers assert on the result instead.
    const auto open = [this, &field] {
        pressAt (widget->getAreas().tempoBox.getCentre());
        EXPECT_TRUE (field.isVisible());
        auto* ed = field.getCurrentTextEditor();
        EXPECT_NE (ed, nullptr);
        return ed;
    };
    // Closing may take some rounds of the message loop. The limit of 200 lets a field that stays
    // open fail the visibility check instead of hanging the test.
    const auto waitClosed = [&field] {
        for (int i = 0; i < 200 && field.isBeingEdited(); ++i)
            SyntheticMouse::pump (5);
    };

    // The tempo carries over between cases: 500 is held to 300, and the three rejected entries
    // must leave that 300. Where commits is false the bpm column is not used.
    struct Case
    {
        const char* typed;
        bool commits;
        float bpm;
    } cases[] = { { "140", true, 140.0f }, { "500", true, 300.0f }, { "0", false, 0 }, { "abc", false, 0 }, { "", false, 0 } };
    for (const auto& c : cases)
    {
        const auto steps = undoSteps();
        const auto before = bpm();
        auto* ed = open();
        ASSERT_NE (ed, nullptr);
        EXPECT_EQ (ed->getText(), juce::String ((int) std::nearbyint (before)));
        ed->setText (c.typed, true);
        ed->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        waitClosed();
        EXPECT_FALSE (field.isVisible()) << c.typed;
        EXPECT_EQ (undoSteps(), steps + (c.commits ? 1 : 0)) << c.typed;
        EXPECT_FLOAT_EQ (bpm(), c.commits ? c.bpm : before) << c.typed;
    }

    // This count serves both parts below: Escape adds nothing to it, so the click after it must
    // bring exactly one step.
    const auto steps = undoSteps();
    auto* ed = open();
    ASSERT_NE (ed, nullptr);
    ed->setText ("150", true);
    const juce::KeyPress escape (juce::KeyPress::escapeKey);
    // The peer hands the key to the editor's listeners first, then to the editor.
    widget->keyPressed (escape, ed);
    ed->keyPressed (escape);
    waitClosed();
    EXPECT_FALSE (field.isVisible());
    EXPECT_EQ (undoSteps(), steps);
    EXPECT_FLOAT_EQ (bpm(), 300.0f);

    // A click outside commits, once.
    ed = open();
    ASSERT_NE (ed, nullptr);
    ed->setText ("90", true);
    // JUCE calls this when input lands outside a modal component; the direct call stands in for
    // the click.
    field.inputAttemptWhenModal();
    waitClosed();
    // Once the field is closed, a second call must not commit again.
    field.inputAttemptWhenModal();
    EXPECT_EQ (undoSteps(), steps + 1);
    EXPECT_FLOAT_EQ (bpm(), 90.0f);
}

TEST_F (MetronomeWidgetTest, UpAndDownStepTheTypedValue)
{
    pressAt (widget->getAreas().tempoBox.getCentre());
    auto* ed = widget->getBpmField().getCurrentTextEditor();
    ASSERT_NE (ed, nullptr);
    const juce::KeyPress up (juce::KeyPress::upKey), down (juce::KeyPress::downKey);
    // With no number to step from, the shown 120 is used. At 20 and 300 the keys still count as
    // handled but the value stays put.
    ed->setText ({}, false);
    EXPECT_TRUE (widget->keyPressed (up, ed));
    EXPECT_EQ (ed->getText(), "121"); // the shown tempo plus one
    ed->setText ("20", false);
    EXPECT_TRUE (widget->keyPressed (down, ed));
    EXPECT_EQ (ed->getText(), "20");
    ed->setText ("300", false);
    EXPECT_TRUE (widget->keyPressed (up, ed));
    EXPECT_EQ (ed->getText(), "300");
    // A key that is not handled returns false, so it can still reach the editor as typing.
    EXPECT_FALSE (widget->keyPressed (juce::KeyPress ('a'), ed));
    EXPECT_FALSE (widget->keyPressed (up, widget.get())); // only the field's editor counts
    EXPECT_FLOAT_EQ (bpm(), 120.0f); // nothing changes before typing ends
    ed->setText ({}, false);
    // insertTextAtCaret passes the editor's input filter, which setText skips; three digits are
    // enough for the maximum of 300.
    ed->insertTextAtCaret ("1234");
    EXPECT_EQ (ed->getText(), "123");
}

TEST_F (MetronomeWidgetTest, LengthAndSyncButtons)
{
    const auto& a = widget->getAreas();
    // The press reports the new layout itself, and the tick after it must find nothing more to
    // report.
    pressAt (a.length.getCentre());
    EXPECT_EQ (lastUndoName(), "Expand Drum Pattern");
    EXPECT_EQ (widget->getStepCount(), 32);
    EXPECT_EQ (widget->preferredWidth(), 460);
    EXPECT_EQ (layoutChanges, 1);
    widget->tick();
    EXPECT_EQ (layoutChanges, 1);
    // Undo changes the model without the widget, so the second report is due by the next tick.
    editor().undo();
    widget->tick();
    EXPECT_EQ (widget->getStepCount(), 16);
    EXPECT_EQ (layoutChanges, 2);

    pressAt (a.sync.getCentre());
    EXPECT_EQ (lastUndoName(), "Drum Sync On");
    EXPECT_TRUE (drums().syncToDaw);
    EXPECT_TRUE (lastInfoText().startsWith ("Drum sync is on:"));
    pressAt (a.sync.getCentre());
    EXPECT_EQ (lastUndoName(), "Drum Sync Off");
}

// Each TEST_F is tied to the fixture it names, so the tests above do not run again for this class.
class StandaloneMetronomeTest : public MetronomeWidgetTest
{
protected:
    void SetUp() override
    {
        // Set before the base SetUp, so that it is in place when the widget is made.
        standalone = true;
        MetronomeWidgetTest::SetUp();
    }
};

TEST_F (StandaloneMetronomeTest, SyncDoesNothingOutsideAHost)
{
    const auto steps = undoSteps();
    pressAt (widget->getAreas().sync.getCentre());
    EXPECT_EQ (undoSteps(), steps);
    EXPECT_FALSE (drums().syncToDaw);
    EXPECT_EQ (lastInfoText(), "Drum sync follows a DAW's play, tempo and bars, so it only works with the plugin inside a DAW.");
}

TEST_F (MetronomeWidgetTest, TheMetronomePresetCannotBeEdited)
{
    selectPreset (0);
    const auto steps = undoSteps();
    pressAt (cell (0, 0));
    pressAt (widget->getAreas().snareLabel.getCentre());
    EXPECT_EQ (undoSteps(), steps);
    EXPECT_EQ (widget->currentGrid().rows, 2);
    // Cells that cannot be pressed show no hover either, but the info text still explains the
    // preset.
    widget->mouseMove (at (*widget, cell (1, 2).toFloat(), {}));
    EXPECT_EQ (widget->getHoverRow(), -1);
    EXPECT_TRUE (lastInfoText().startsWith ("Metronome preset: a fixed 4/4 count"));
}

TEST_F (MetronomeWidgetTest, APlayingStepRepaintsTwoColumnsAndIdleTicksRepaintNothing)
{
    // Any repaint caused by switching on falls into this tick, before the counters are read.
    model().runtimeStatus.drumCurrentStep.store (-1);
    model().clickTrack.enabled.store (true);
    widget->tick();
    const auto whole = widget->getWholeRepaintCount(), columns = widget->getColumnRepaintCount();
    {
        // Eight steps and eight idle ticks run under the guard, and none of them may allocate.
        AudioThreadGuard guard;
        for (int step = 0; step < 8; ++step)
        {
            model().runtimeStatus.drumCurrentStep.store (step);
            widget->tick();
        }
        for (int i = 0; i < 8; ++i)
            widget->tick();
        EXPECT_EQ (guard.allocations(), 0);
    }
    EXPECT_EQ (widget->getWholeRepaintCount(), whole);
    EXPECT_EQ (widget->getColumnRepaintCount(), columns + 1 + 2 * 7); // from none, then old and new
    EXPECT_EQ (widget->getPlayStep(), 7);
}

TEST_F (MetronomeWidgetTest, PaintingDimsWhileOffAndFlashesTap)
{
    selectPreset (1);
    int row = -1, step = -1;
    // Binding a reference to a member of a temporary keeps the whole temporary alive as long as
    // the reference.
    const auto& pattern = model().copyDrumMachine().pattern;
    // The break leaves just the inner loop; row < 0 stops the outer one, so the first set step
    // wins.
    for (int r = 0; r < 4 && row < 0; ++r)
        for (int s = 0; s < 16; ++s)
            if (pattern[(size_t) r][(size_t) s])
            {
                row = r;
                step = s;
                break;
            }
    ASSERT_GE (row, 0);
    const auto render = [this] {
        juce::Image image (juce::Image::ARGB, widget->getWidth(), widget->getHeight(), true);
        juce::Graphics g (image);
        widget->paintEntireComponent (g, false);
        return image;
    };
    const auto hit = cell (row, step);
    const auto off = render().getPixelAt (hit.x, hit.y);
    model().clickTrack.enabled.store (true);
    widget->tick();
    const auto on = render().getPixelAt (hit.x, hit.y);
    // Of 255 that is about 217 against 108, so a margin of 60 leaves room for smoothing.
    EXPECT_GT (on.getAlpha(), off.getAlpha() + 60); // 0.85 on, half of it off

    // TAP brightens by 0.4 and fades back over 150 ms.
    const auto tapInk = [&render, this] {
        // Summing alpha over the button and a 1-pixel rim makes the result independent of where
        // single strokes fall.
        const auto image = render();
        int sum = 0;
        const auto area = widget->getAreas().tap.expanded (1);
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                sum += image.getPixelAt (x, y).getAlpha();
        return sum;
    };
    const auto rest = tapInk();
    pressAt (widget->getAreas().tap.getCentre());
    // clockMs has not moved since the press, so this draws the flash at full strength.
    const auto flash = tapInk();
    // 200 ms is past the fade, so the sum must return to exactly the resting value.
    clockMs += 200;
    widget->tick();
    const auto after = tapInk();
    EXPECT_GT (flash, rest + rest / 3);
    EXPECT_EQ (after, rest);
}
} // namespace
