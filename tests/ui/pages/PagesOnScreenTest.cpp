/*
 * Checks through one screen fixture where the keyboard, metronome and record page sit, and how
 * hovering links them. The hover test first puts chops in the model, then calls tick by hand
 * before it expects keys or strips to reflect them. It follows the link both ways: from waveform
 * and pool tiles to a key, then from a key to a strip's tile.
 */
#include "plugin/ui/editor/commands/chops/ChopCommands.h"
#include "plugin/ui/pages/keyboard/ChopKeyboardSection.h"
#include "plugin/ui/pages/metronome/MetronomeWidget.h"
#include "plugin/ui/pages/performance/PerformanceSection.h"
#include "plugin/ui/screen/pool/ChopPoolStrip.h"
#include "ui/screen/ScreenFixture.h"
#include "ui/support/SyntheticMouse.h"

using namespace korvo::test;

namespace
{
class PagesOnScreenTest : public ScreenFixture
{
protected:
    // Gives a track count chops, each one percent wide from 80 % up: with count 2 they span 80 to
    // 81 and 81 to 82. The count must fit the fixed chops array, as nothing here checks it.
    void givePool (int track, int count)
    {
        Model::SavedChops pool;
        for (int i = 0; i < count; ++i)
        {
            pool.chops[(size_t) i].id = i;
            pool.chops[(size_t) i].startPercent = 80.0 + i;
            pool.chops[(size_t) i].endPercent = 81.0 + i;
        }
        pool.count = count;
        model().setSavedChops (track, pool);
    }

    ChopKeyboardSection& keyboard() { return screen->getChopKeyboard(); }
    int hoveredKey() { return keyboard().getPianoRoll().getHoveredNote(); }
};

TEST_F (PagesOnScreenTest, TheScreenPlacesTheSectionsAndShowsTheRecordPageOnPageZero)
{
    EXPECT_EQ (keyboard().getBounds(), juce::Rectangle<int> (0, 819 - 96, 1484, 96));
    EXPECT_EQ (screen->getMetronome().getBounds(), juce::Rectangle<int> (20, 3, 384, 60));
    // Leaving page zero first makes the later visibility the result of switching back, not of the
    // starting state.
    showPage (1);
    EXPECT_FALSE (screen->getPerformancePage().isVisible());
    showPage (0);
    EXPECT_TRUE (screen->getPerformancePage().isVisible());
    EXPECT_EQ (screen->getPerformancePage().getBounds(), juce::Rectangle<int> (0, 0, 1484, 819));
    // The page's bounds include the keyboard's band from y = 723 down, so the keys' visibility
    // needs its own check.
    EXPECT_TRUE (keyboard().isVisible());
}

// What the mouse points at elsewhere on the screen shows on the keys, and the key under the mouse
// on the record page shows in its strip.
TEST_F (PagesOnScreenTest, HoverLinksBetweenTheKeysTheWaveformAndThePools)
{
    giveAnalysis (0);
    model().trackChopCount (0).store (12);
    givePool (0, 2);
    showPage (1);
    keyboard().tick();

    const auto boundaries = screenCommands().chops().getChopBoundaries();
    // The midpoint below reads entries 1 and 2, so at least three boundaries must exist.
    ASSERT_GT (boundaries.size(), 2u);
    // Boundaries are percentages, while the hover takes a fraction: boundaries at 20 and 30 would
    // give 0.25.
    const auto between = (float) ((boundaries[1] + boundaries[2]) / 2.0 / 100.0);
    screen->highlightKeysForWaveformHover (0, -1, between);
    const auto segment = ChopCommands::findChopSegmentIndex (boundaries, (int) boundaries.size(), between * 100.0);
    // The two saved chops take keys 60 and 61, so waveform segments start at key 62.
    EXPECT_EQ (hoveredKey(), 60 + 2 + segment);
    screen->highlightKeysForWaveformHover (0, 1, 0.805f); // over the second saved chop
    EXPECT_EQ (hoveredKey(), 61);
    // With neither a saved chop nor a position, the highlight must clear.
    screen->highlightKeysForWaveformHover (0, -1, -1.0f);
    EXPECT_EQ (hoveredKey(), -1);

    screen->setHoveredPoolTile (0, 1, true);
    EXPECT_EQ (hoveredKey(), 61);
    screen->setHoveredPoolTile (0, 1, false);
    EXPECT_EQ (hoveredKey(), -1);

    givePool (2, 3);
    showPage (0);
    keyboard().tick();
    auto& page = screen->getPerformancePage();
    page.tick();
    page.getStrip (2).tick();
    // Stops the test before getTile (0) is dereferenced on a strip without tiles.
    ASSERT_EQ (page.getStrip (2).getNumTiles(), 3);
    const auto& roll = keyboard().getPianoRoll();
    const auto key = roll.keyBounds (62); // the third track's first saved chop, after track A's two
    keyboard().mouseMove (SyntheticMouse::event (keyboard(), { key.getCentreX(), key.getBottom() - 4.0f }, {}));
    EXPECT_TRUE (page.getStrip (2).getTile (0)->isKeyHover());
    keyboard().mouseExit (SyntheticMouse::event (keyboard(), { 0.0f, 0.0f }, {}));
    EXPECT_FALSE (page.getStrip (2).getTile (0)->isKeyHover());
}
} // namespace
