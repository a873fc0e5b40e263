/*
 * Checks the row of saved-chop tiles, from the pure width and waveform sums up to mouse gestures,
 * menus and key hover on a live screen. The fixture tests put chops into the model, tick the strip
 * so its tiles match, act on a tile or on the screen, and then read the model, the undo list, the
 * info bar or the runtime status. Chop positions are percents of the track in the model but
 * fractions from 0 to 1 on the screen's side, hence the divisions by 100. A model change reaches
 * the tiles through a tick, a page change or an explicit rebuild, so a tile must not be fetched
 * before that.
 */
#include "ui/screen/ScreenFixture.h"

#include "plugin/ui/editor/commands/chops/SavedChopSoundCommands.h"
#include "plugin/ui/screen/pool/ChopPoolStrip.h"
#include "plugin/ui/screen/pool/ChopPoolTile.h"
#include "ui/support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace korvo::test;

namespace
{
// Back-to-back start and end pairs from 0, in percent of the track: spansOf (20, 0.5) gives 0 to
// 0.5, 0.5 to 1 and so on up to 10. Each end is computed just as the next start is, so neighbours
// meet exactly.
std::vector<std::pair<double, double>> spansOf (int count, double width)
{
    std::vector<std::pair<double, double>> spans;
    for (int i = 0; i < count; ++i)
        spans.emplace_back (i * width, (i + 1) * width);
    return spans;
}

// Drives strips through the screen that ScreenFixture sets up. Undo checks compare against a count
// taken earlier in the same test, so steps recorded during setup do not matter.
class ChopPoolTest : public ScreenFixture
{
protected:
    // Fill the model before calling this, or tick again afterwards: the tick here is what brings
    // the tiles in line with the pool. The reference points at the screen's own strip, so it is
    // valid no longer than the screen is.
    ChopPoolStrip& stripOfPage1()
    {
        showPage (1);
        // Pages count from the record page at 0, strips from the first track, so page 1 goes with
        // strip 0.
        auto& strip = screen->getPoolStrip (0);
        strip.tick();
        return strip;
    }

    int undoSteps() { return screenCommands().getUndoManager().getUndoDescriptions().size(); }

    // The texts of a tile's context menu, separators left out, with each item's action.
    static std::vector<std::pair<juce::String, std::function<void()>>> menuItems (ChopPoolTile& tile)
    {
        // Text and action are copied out, so a caller can still run an action after the menu is
        // gone and the pool has changed. Items inside submenus are not listed, as the iterator
        // stays on the top level by default.
        std::vector<std::pair<juce::String, std::function<void()>>> result;
        // Held in a local because the iterator refers to the menu's items and does not own them.
        const auto menu = tile.buildContextMenu();
        juce::PopupMenu::MenuItemIterator items (menu);
        while (items.next())
            if (! items.getItem().isSeparator)
                result.emplace_back (items.getItem().text, items.getItem().action);
        return result;
    }

};
} // namespace

// Widths follow each chop's share of the track between the row's minimum and 140, and shrink
// evenly when the row is short; a crowded row takes the narrow style.
TEST (ChopPoolLayoutTest, TileWidthsFollowTheChopsShareWithinLimits)
{
    struct Case
    {
        // Start and end of each chop in percent of the track.
        std::vector<std::pair<double, double>> spans;
        int stripWidth, saveWidth;
        std::vector<int> widths;
        bool narrow;
    };
    // In the second row a 1 % chop is raised to the minimum of 80 while a 50 % chop stops at 140.
    // In the third, 94 + 94 + 92 for the save tile is 280, leaving 20 of the 300 free of tiles.
    // Twenty tiles of 9 take 180 of 300. In a row of 10 the widths stop at 1, so twenty tiles
    // overflow it rather than reach zero or below.
    const Case cases[] = {
        { { { 0.0, 50.0 } }, 1000, 92, { 140 }, false },
        { { { 0.0, 1.0 }, { 1.0, 51.0 } }, 1000, 92, { 80, 140 }, false },
        { { { 0.0, 50.0 }, { 50.0, 100.0 } }, 300, 92, { 94, 94 }, false },
        { spansOf (20, 0.5), 300, 0, std::vector<int> (20, 9), true },
        { spansOf (20, 0.1), 10, 0, std::vector<int> (20, 1), true },
    };
    for (const auto& c : cases)
    {
        // Filled in by layoutWidths, which reports the chosen style through its last argument.
        ChopPoolStyle style;
        EXPECT_EQ (ChopPoolStrip::layoutWidths (c.spans, c.stripWidth, c.saveWidth, (float) c.stripWidth, style), c.widths);
        // The gap stands in for the whole style, so this tells the styles apart only while their
        // gaps differ.
        EXPECT_EQ (style.gap == ChopPoolStyle::narrow().gap, c.narrow);
    }
}

TEST (ChopPoolLayoutTest, MiniWaveformHoldsOneMinMaxPairPerBarOverAllChannels)
{
    // With 100 samples over 4 bars, each bar spans 25. Samples 10 and 12 both fall in bar 0, one
    // per channel, and merge into the pair -0.25 and 0.5. Sample 95 falls in bar 3, whose minimum
    // stays 0 because the samples around it are silent.
    juce::AudioBuffer<float> audio (2, 100);
    audio.clear();
    audio.setSample (0, 10, 0.5f);
    audio.setSample (1, 12, -0.25f);
    audio.setSample (0, 95, 0.75f);
    const auto bars = ChopPoolStrip::miniWaveform (audio, 100, 0.0, 100.0, 4);
    ASSERT_EQ (bars.size(), 4u);
    EXPECT_EQ (bars[0], std::make_pair (-0.25f, 0.5f));
    EXPECT_EQ (bars[1], std::make_pair (0.0f, 0.0f));
    EXPECT_EQ (bars[3], std::make_pair (0.0f, 0.75f));
    EXPECT_TRUE (ChopPoolStrip::miniWaveform (audio, 0, 0.0, 100.0, 4).empty());
    // A span of no length gives an empty list, not four silent bars.
    EXPECT_TRUE (ChopPoolStrip::miniWaveform (audio, 100, 40.0, 40.0, 4).empty());
}

TEST_F (ChopPoolTest, AnEmptyPoolShowsTheSaveTileCentredAndAFullOneShowsNone)
{
    auto& strip = stripOfPage1();
    ASSERT_EQ (strip.getNumTiles(), 0);
    ASSERT_NE (strip.getSaveTile(), nullptr);
    // 92 is the save tile's width; with no chops beside it, the space left over is halved to
    // centre it.
    EXPECT_EQ (strip.getSaveTile()->getBounds(), juce::Rectangle<int> ((strip.getWidth() - 92) / 2, 0, 92, strip.getHeight()));
    EXPECT_EQ (strip.getSaveTile()->getComponentID(), "saveChopTile0");

    // Twenty chops fill the pool, which removes the save tile and disables duplicating.
    model().setSavedChops (0, savedChops (20));
    strip.tick();
    EXPECT_EQ (strip.getNumTiles(), 20);
    EXPECT_EQ (strip.getSaveTile(), nullptr);
    EXPECT_EQ (strip.getTile (19)->getComponentID(), "chopPoolTile0_19");
    // Indices and component IDs count from 0, titles from 1. The first 0 in the ID is the track.
    EXPECT_EQ (strip.getTile (19)->getTitle(), "20");
    const auto menu = strip.getTile (0)->buildContextMenu();
    juce::PopupMenu::MenuItemIterator items (menu);
    // Without this flag the loop would pass unnoticed if the menu had no duplicate item at all.
    auto foundDuplicate = false;
    while (items.next())
        if (items.getItem().text.startsWith ("Duplicate"))
        {
            foundDuplicate = true;
            EXPECT_EQ (items.getItem().text, "Duplicate (pool full)");
            EXPECT_FALSE (items.getItem().isEnabled);
        }
    EXPECT_TRUE (foundDuplicate);

    const auto rebuilds = strip.getRebuildCount();
    strip.tick();
    EXPECT_EQ (strip.getRebuildCount(), rebuilds) << "an unchanged pool is not rebuilt";
    // The model already holds 3 chops while the tiles still show 20, so during this state tile
    // indices can lie beyond the pool. The change is not lost: the first tick after the flag
    // clears picks it up.
    model().runtimeStatus.trackDuplicateActive.store (true);
    model().setSavedChops (0, savedChops (3));
    strip.tick();
    EXPECT_EQ (strip.getNumTiles(), 20) << "no rebuild while track audio is duplicated";
    model().runtimeStatus.trackDuplicateActive.store (false);
    strip.tick();
    EXPECT_EQ (strip.getNumTiles(), 3);
}

// Only the shown page's strip polls; a hidden strip wakes no timer and catches up on what changed
// while it was hidden as soon as its page shows.
TEST_F (ChopPoolTest, OnlyTheShownPagesStripPollsAndAStripShownAgainCatchesUpAtOnce)
{
    showPage (1);
    for (int page = 0; page < RealtimeScreen::numPages; ++page)
        EXPECT_EQ (screen->getPoolStrip (page).isPolling(), page == 0) << page;

    auto& second = screen->getPoolStrip (1);
    const auto before = second.getNumTiles();
    model().setSavedChops (1, savedChops (5));
    // Lets the message loop run so that a timer, had one been started, could fire; without it the
    // next check would prove nothing.
    SyntheticMouse::pump (100);
    EXPECT_EQ (second.getNumTiles(), before) << "a hidden strip does not poll";

    showPage (2);
    EXPECT_TRUE (second.isPolling());
    EXPECT_FALSE (screen->getPoolStrip (0).isPolling());
    // No messages are pumped after showPage, so the five tiles can only come from showing the
    // page.
    EXPECT_EQ (second.getNumTiles(), 5) << "caught up when shown, before its first timer tick";
}

// A press on the waveform plays and selects, the release releases; a press on the title only
// selects; the menu's delete and duplicate are one undo step each.
TEST_F (ChopPoolTest, TileGesturesPlaySelectAndEditThePool)
{
    // Audio comes before the strip's first tick, since the tiles take their mini waveforms from it
    // when they are built.
    giveAudio (0);
    model().setSavedChops (0, pool ({ { 10.0, 40.0 }, { 50.0, 60.0 } }));
    auto& strip = stripOfPage1();
    ASSERT_EQ (strip.getNumTiles(), 2);
    auto& tile = *strip.getTile (1);
    EXPECT_FALSE (tile.getWaveform().empty());

    const auto play = tile.playArea().getCentre().toFloat();
    tile.mouseDown (SyntheticMouse::event (tile, play));
    EXPECT_EQ (strip.getSelectedIndex(), 1);
    // The press reaches the playing status through the audio side, so a block has to be rendered
    // before it can be read.
    renderBlock();
    EXPECT_EQ (model().runtimeStatus.nowPlayingSaved.load(), 1);
    EXPECT_EQ (model().runtimeStatus.nowPlayingSavedIndex.load(), 1);
    tile.mouseUp (SyntheticMouse::event (tile, play));

    auto& first = *strip.getTile (0);
    // The point 5, 5 lies in the title row, outside the play area.
    first.mouseDown (SyntheticMouse::event (first, { 5.0f, 5.0f }));
    first.mouseUp (SyntheticMouse::event (first, { 5.0f, 5.0f }));
    EXPECT_EQ (strip.getSelectedIndex(), 0);
    EXPECT_TRUE (first.isSelected());
    EXPECT_FALSE (tile.isSelected());

    const auto steps = undoSteps();
    first.onDuplicate();
    EXPECT_EQ (model().copySavedChops (0).count, 3);
    EXPECT_EQ (undoSteps(), steps + 1);
    // The duplicate is in the model already, but tile 2 exists only once the strip has ticked.
    strip.tick();
    strip.getTile (2)->onDelete();
    strip.tick();
    EXPECT_EQ (model().copySavedChops (0).count, 2);
    EXPECT_EQ (undoSteps(), steps + 2);

    // Selects the last of two chops and deletes it: one chop is left, index 1 points past the end,
    // and the selection becomes -1 instead of moving to a neighbour.
    strip.setSelectedIndex (1);
    strip.getTile (1)->onDelete();
    strip.tick();
    EXPECT_EQ (strip.getSelectedIndex(), -1) << "a selection past the pool's end is reset";
    screenCommands().undo();
    strip.tick();
    EXPECT_EQ (strip.getNumTiles(), 2);
}

// The save tile arms the pool save mode; so does Ctrl while held, on track pages only. While
// armed the tiles are faded and take no clicks, and the save tile asks for a chop.
TEST_F (ChopPoolTest, TheSaveTileAndCtrlArmThePoolSaveMode)
{
    model().setSavedChops (0, savedChops (2));
    auto& strip = stripOfPage1();
    SyntheticMouse::click (*strip.getSaveTile());
    EXPECT_TRUE (screen->isPoolSaveModeOn());
    EXPECT_TRUE (strip.getTile (0)->isSaveArmed());
    // JUCE keeps a component's alpha in 8 bits: 0.35 becomes 89 / 255, about 0.349, hence the
    // tolerance. Full opacity is stored exactly and can be compared directly below.
    EXPECT_NEAR (strip.getTile (0)->getAlpha(), 0.35f, 0.005f);
    // Both start as true so that a false can only come from the call.
    bool self = true, children = true;
    strip.getTile (0)->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    SyntheticMouse::click (*strip.getSaveTile());
    EXPECT_FALSE (screen->isPoolSaveModeOn());
    EXPECT_FLOAT_EQ (strip.getTile (0)->getAlpha(), 1.0f);

    // The current modifiers are global to JUCE, and the screen looks at them when it ticks. They
    // must be cleared again before the test ends, or later tests would run with Ctrl held.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    screen->tick();
    EXPECT_TRUE (strip.isSaveArmed());
    juce::ModifierKeys::currentModifiers = {};
    screen->tick();
    EXPECT_FALSE (strip.isSaveArmed());

    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    showPage (0);
    EXPECT_FALSE (screen->isPoolSaveModeOn()) << "the record page has no pool to save into";
    juce::ModifierKeys::currentModifiers = {};
}

// With the save mode on, a click on a chop of the waveform saves it to the pool as one undo step
// and selects it; a click on a saved chop deletes it; either way the armed mode ends.
TEST_F (ChopPoolTest, ASaveModeClickSavesOrDeletesOneChop)
{
    giveAnalysis (0);
    auto& strip = stripOfPage1();
    const auto boundaries = screenCommands().chops().getChopBoundaries();
    // The test reads boundaries 0 to 3.
    ASSERT_GE (boundaries.size(), 4u);

    SyntheticMouse::click (*strip.getSaveTile());
    ASSERT_TRUE (screen->isPoolSaveModeOn());
    EXPECT_EQ (editorComponent->getInfoText(), "Click a chop on the waveform to save it to this page's pool, or a saved chop to delete it");
    const auto steps = undoSteps();
    // Takes the clicked span as fractions of the track, then the index of the saved chop under the
    // click, where -1 means none and so asks for a save.
    screen->saveOrDeleteFromWaveform ((float) boundaries[2] / 100.0f, (float) boundaries[3] / 100.0f, -1);
    ASSERT_EQ (model().copySavedChops (0).count, 1);
    EXPECT_NEAR (model().copySavedChops (0).chops[0].startPercent, boundaries[2], 1.0e-4) << "snapped to the chop's start";
    EXPECT_EQ (undoSteps(), steps + 1);
    // The strip has not been ticked since the save, so the selection is set by the save itself.
    EXPECT_EQ (strip.getSelectedIndex(), 0);
    EXPECT_FALSE (screen->isPoolSaveModeOn());
    EXPECT_FALSE (editorComponent->getInfoText().startsWith ("Click a chop on the waveform")) << "the instruction goes with the mode";

    // Ctrl held saves without arming and stays on while held.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    screen->tick();
    screen->saveOrDeleteFromWaveform ((float) boundaries[0] / 100.0f, (float) boundaries[1] / 100.0f, -1);
    EXPECT_EQ (model().copySavedChops (0).count, 2);
    EXPECT_TRUE (screen->isPoolSaveModeOn());
    // An index of 0 or more deletes that saved chop, and the span plays no part. Two saves and
    // this delete make the three undo steps counted below.
    screen->saveOrDeleteFromWaveform (0.0f, 0.0f, 0);
    EXPECT_EQ (model().copySavedChops (0).count, 1);
    EXPECT_EQ (undoSteps(), steps + 3);
    juce::ModifierKeys::currentModifiers = {};
    screen->tick();

    model().setSavedChops (0, savedChops (20));
    // The request is refused on the model's count alone; the strip has not ticked since the pool
    // was filled.
    screen->setPoolSaveArmed (true);
    EXPECT_FALSE (screen->isPoolSaveModeOn()) << "a full pool cannot be armed";
}

TEST_F (ChopPoolTest, PlaybackColoursThePlayedBarsAndMovesBarByBar)
{
    // A tile can be tested alone, without a strip or a model, as its content and playback are
    // handed to it.
    ChopPoolTile tile (0, 0);
    tile.setSize (60, 100);
    tile.setContent ("1", "Chop 1", ChopPoolTile::MiniWaveform (10, { -0.5f, 0.5f }), false, true);
    tile.setPlayback (0.5f, true);
    // Progress 0.5 over ten bars lands on bar 4, and the bar being played counts as played, so
    // bars 0 to 4 are coloured.
    for (int bar = 0; bar < 10; ++bar)
        EXPECT_EQ (tile.isBarColoured (bar), bar <= 4) << bar;

    // The fourth argument now makes playback run from the end: the same progress colours bars 9
    // down to 5. Playback is not set again, so new content must leave it as it was.
    tile.setContent ("1", "Chop 1", ChopPoolTile::MiniWaveform (10, { -0.5f, 0.5f }), true, true);
    for (int bar = 0; bar < 10; ++bar)
        EXPECT_EQ (tile.isBarColoured (bar), bar >= 5) << bar;

    // The index is still 4 with the direction turned, so the mirroring happens when bars are
    // coloured, not here. Progress past the end is held at the last bar.
    EXPECT_EQ (tile.barIndexForProgress (0.5f), 4);
    EXPECT_EQ (tile.barIndexForProgress (2.0f), 9);
    EXPECT_TRUE (tile.barArea (-1).isEmpty());
    EXPECT_TRUE (tile.playArea().contains (tile.barArea (4)));
    // Bar 0 would be the current bar at progress 0, so this shows that a stopped tile colours
    // nothing.
    tile.setPlayback (0.0f, false);
    EXPECT_FALSE (tile.isPlaying());
    EXPECT_FALSE (tile.isBarColoured (0));
}

// Hovering a tile explains it in the info bar and links it to the other views; the save tile's
// instruction stays while the pool waits for a chop.
TEST_F (ChopPoolTest, HoverTextsAndLinksFollowTheTiles)
{
    model().setSavedChops (0, pool ({ { 10.0, 30.0 } }));
    auto& strip = stripOfPage1();
    auto& tile = *strip.getTile (0);
    tile.mouseEnter (SyntheticMouse::event (tile));
    EXPECT_EQ (editorComponent->getInfoText(), screenCommands().savedChopSound().getSavedChopTooltip (0, 0));
    EXPECT_TRUE (screen->getTileHoverSpan().shown);
    EXPECT_FLOAT_EQ (screen->getTileHoverSpan().startFraction, 0.1f);
    EXPECT_FLOAT_EQ (screen->getTileHoverSpan().endFraction, 0.3f);
    tile.mouseExit (SyntheticMouse::event (tile));
    EXPECT_TRUE (editorComponent->getInfoText().isEmpty());
    EXPECT_FALSE (screen->getTileHoverSpan().shown);

    // The pool holds one chop, so index 7 names none.
    screen->setHoveredPoolTile (0, 7, true);
    EXPECT_FALSE (screen->getTileHoverSpan().shown) << "a tile outside the pool changes nothing";

    strip.setSynced (true);
    tile.mouseEnter (SyntheticMouse::event (tile));
    EXPECT_TRUE (editorComponent->getInfoText().startsWith ("Chop 1. Playback Synced To DAW is on"));

    auto& save = *strip.getSaveTile();
    save.mouseEnter (SyntheticMouse::event (save));
    EXPECT_EQ (editorComponent->getInfoText(), "Save a chop: click here, then click a chop on the waveform to save it");
    // The click has to come before the exit: leaving an unarmed tile clears the info bar, as the
    // chop tile showed above.
    SyntheticMouse::click (save);
    save.mouseExit (SyntheticMouse::event (save));
    EXPECT_FALSE (editorComponent->getInfoText().isEmpty()) << "the instruction stays while armed";
}

// A chop key marks its chop, counting the lead-in before the first point as a chop; a saved-chop
// key marks its saved chop in the pool too; the save mode marks nothing.
TEST_F (ChopPoolTest, KeyHoverMarksTheChopOrSavedChopOfTheKey)
{
    giveAnalysis (0);
    model().setSavedChops (0, pool ({ { 60.0, 70.0 } }));
    auto& strip = stripOfPage1();
    const auto b = screenCommands().chops().getChopBoundaries();
    // The lead-in needs some length of its own, or the case for chop 0 would check an empty span.
    ASSERT_GT (b.front(), 0.01);
    const auto n = (int) b.size();

    struct Case
    {
        // One of the two is set and the other is -1, which tells a saved-chop key from a plain
        // chop key.
        int savedChop, chop;
        bool shown;
        float start, end;
    };
    // The n points cut the track into n + 1 chops, numbered from 0. With points at 20 and 50, chop
    // 0 would be 0 to 0.2, chop 1 0.2 to 0.5 and chop 2 0.5 to 1, while chop 3 does not exist. The
    // order of the rows matters: each hidden case follows a shown one, so it also proves that the
    // old mark is cleared.
    const Case cases[] = {
        { -1, 0, true, 0.0f, (float) b[0] / 100.0f },
        { -1, 1, true, (float) b[0] / 100.0f, (float) b[1] / 100.0f },
        { -1, n, true, (float) b[(size_t) n - 1] / 100.0f, 1.0f },
        { -1, n + 1, false, 0.0f, 0.0f },
        { 0, -1, true, 0.6f, 0.7f },
        { 3, -1, false, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.savedChop) + " / " + juce::String (c.chop));
        screen->setHoveredChopKey (0, c.savedChop, c.chop);
        const auto& span = screen->getKeyHoverSpan();
        EXPECT_EQ (span.shown, c.shown);
        if (c.shown)
        {
            EXPECT_FLOAT_EQ (span.startFraction, c.start);
            EXPECT_FLOAT_EQ (span.endFraction, c.end);
        }
    }
    screen->setHoveredChopKey (0, 0, -1);
    strip.tick();
    EXPECT_EQ (screen->getKeyHoverSpan().savedChop, 0);

    SyntheticMouse::click (*strip.getSaveTile());
    // Chop 1 was marked in the loop above, so only the armed mode can be what hides it here.
    screen->setHoveredChopKey (0, -1, 1);
    EXPECT_FALSE (screen->getKeyHoverSpan().shown);
}

// A saved chop's menu opens its speed, pitch and tempo-adjustment windows, on a track page and in
// the performance strip, for the chop the menu belongs to; a reel tile offers none of them.
TEST_F (ChopPoolTest, TheTileMenuOpensTheSavedChopsValueWindows)
{
    giveAudio (2);
    model().setSavedChops (2, pool ({ { 10.0, 30.0 }, { 40.0, 60.0 } }));
    auto& requests = model().runtimeStatus.uiRequests;
    // These strips stand outside the screen's pages, so they are sized and built by hand below.
    // The last argument picks the performance strip.
    ChopPoolStrip pageStrip (screenCommands(), 2, false), performanceStrip (screenCommands(), 2, true);
    struct Window
    {
        const char* item;
        // A reference, because the test must watch the live flag and an atomic cannot be copied.
        std::atomic<bool>& flag;
    };
    const Window windows[] = { { "Edit Chop Speed...", requests.showChopSpeed },
                               { "Edit Chop Pitch...", requests.showChopPitch },
                               { "Edit Chop Tempo Adjustment...", requests.showChopTempoAdjust } };
    for (auto* strip : { &pageStrip, &performanceStrip })
    {
        strip->setBounds (0, 0, 800, 100);
        strip->rebuildTiles();
        ASSERT_EQ (strip->getNumTiles(), 2);
        // The second tile is used so that a menu that ignores its own index and falls back to 0 is
        // caught.
        const auto items = menuItems (*strip->getTile (1));
        for (const auto& w : windows)
        {
            SCOPED_TRACE (juce::String (w.item) + (strip == &performanceStrip ? " (performance)" : ""));
            const auto found = std::find_if (items.begin(), items.end(), [&w] (const auto& item) { return item.first == w.item; });
            ASSERT_NE (found, items.end());
            // Clears what the previous window left behind, so that the track and chop read below
            // must come from this action.
            requests.chopDialogTrack.store (-1);
            requests.chopDialogSavedChop.store (-1);
            found->second();
            // Reads and clears the flag in one go, so the loop below can expect each flag to be
            // false, this one included, and the next window starts fresh.
            EXPECT_TRUE (w.flag.exchange (false));
            EXPECT_EQ (requests.chopDialogTrack.load(), 2);
            EXPECT_EQ (requests.chopDialogSavedChop.load(), 1);
            for (const auto& other : windows)
                EXPECT_FALSE (other.flag.load()) << "only its own window opens";
        }
        EXPECT_EQ (items.back().first, "Delete from pool");
    }
    EXPECT_EQ (menuItems (*performanceStrip.getTile (0)).front().first, "Go to saved chop") << "the performance items stay first";

    performanceStrip.setReelMode (true);
    for (const auto& item : menuItems (*performanceStrip.getTile (0)))
        EXPECT_FALSE (item.first.startsWith ("Edit Chop")) << item.first;

    // A chop that left the pool since the menu was built opens nothing.
    const auto stale = menuItems (*pageStrip.getTile (1));
    // The tiles are not rebuilt after this, so the action still carries index 1 while the pool
    // ends at 0; it has to check the pool when it runs, not when the menu is built.
    model().setSavedChops (2, pool ({ { 10.0, 30.0 } }));
    stale.front().second();
    EXPECT_FALSE (requests.showChopSpeed.load());
}
