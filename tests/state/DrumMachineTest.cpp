/*
 * Writes drum machine records to trees, reads them back, and checks what the reader makes of
 * absent, out-of-range and excessive values. The later cases check the patterns and names derived
 * from entries. A pattern is indexed by row, then by step, with bar two starting at step 16; it
 * follows the active entry only once refreshActivePattern() or a read has rebuilt it.
 */
#include "plugin/state/DrumMachine.h"
#include "state/StateTestHelpers.h"

#include <gtest/gtest.h>

using korvo::test::makeTree;

TEST (DrumMachineTree, anEntrylessRecordComesBackWithTheDefaultList)
{
    Model::DrumMachine back;
    EXPECT_TRUE (readDrumMachineTree (writeDrumMachineTree (Model::DrumMachine()), back));
    ASSERT_EQ (back.entries.size(), 21u);
    EXPECT_EQ (back.activeIndex, 1);
    EXPECT_EQ (drumGenreName (back.entries[1]), "BOOTSNCATS");
    EXPECT_EQ (back.pattern, drumPatternForEntry (back.entries[1]));
    EXPECT_TRUE (back.pattern[0][2] && back.pattern[0][6] && back.pattern[2][0] && back.pattern[2][16 + 12]);
    EXPECT_FALSE (back.pattern[0][3]);
}

TEST (DrumMachineTree, userPatternsKeepBothBarsAndAMissingBarTwoReadsEmpty)
{
    Model::DrumMachine drums;
    DrumPresetEntry user { DrumPresetEntry::kindUser, 4, "Mine", {} };
    user.steps[2][1] = true;
    user.steps[2][17] = true;
    user.steps[3][31] = true;
    drums.entries = { user };
    drums.activeIndex = 0;
    // The reader derives the pattern from the active entry, so the original needs the same refresh
    // before the two are compared.
    drums.refreshActivePattern();

    auto tree = writeDrumMachineTree (drums);
    Model::DrumMachine back;
    ASSERT_TRUE (readDrumMachineTree (tree, back));
    EXPECT_TRUE (back == drums);

    // Only row 2 of the second bar goes missing. The same record is read into again, so step 17,
    // set by the first read, must be cleared and not left over, while step 31 of row 3 stays.
    tree.getChild (0).removeProperty ("bar2Row2", nullptr);
    readDrumMachineTree (tree, back);
    EXPECT_TRUE (back.entries[0].steps[2][1]);
    EXPECT_FALSE (back.entries[0].steps[2][17]);
    EXPECT_TRUE (back.entries[0].steps[3][31]);
}

TEST (DrumMachineTree, clampsEveryStoredValue)
{
    auto tree = makeTree ("DrumMachineTree", { { "version", 3 }, { "activeIndex", 40 }, { "stepCount", 24 }, { "swing", 1.5 } });
    // The first three entries each carry one bad value: kind 7 becomes 2, genre 25 becomes 19 and
    // genre -4 becomes -1. With 21 entries, the active index of 40 ends at 20.
    for (int i = 0; i < 21; ++i)
        tree.appendChild (makeTree ("DrumPresetEntry", { { "kind", i == 0 ? 7 : 0 }, { "genreIndex", i == 1 ? 25 : (i == 2 ? -4 : 3) } }, false), nullptr);

    Model::DrumMachine drums;
    readDrumMachineTree (tree, drums);
    EXPECT_EQ (drums.entries[0].kind, 2);
    EXPECT_EQ (drums.entries[1].genreIndex, 19);
    EXPECT_EQ (drums.entries[2].genreIndex, -1);
    EXPECT_EQ (drums.activeIndex, 20);
    EXPECT_EQ (drums.stepCount, 32);
    EXPECT_EQ (drums.swing, 1.0f);

    // Counts end up as one bar or two: 0 is raised to 16, 16 stays, and 17 already goes to 32, as
    // 24 did above.
    for (const auto& [stored, expected] : { std::pair { 0, 16 }, { 17, 32 }, { 16, 16 } })
    {
        tree.setProperty ("stepCount", stored, nullptr);
        readDrumMachineTree (tree, drums);
        EXPECT_EQ (drums.stepCount, expected);
    }
    tree.setProperty ("activeIndex", -3, nullptr);
    tree.setProperty ("swing", -0.2, nullptr);
    readDrumMachineTree (tree, drums);
    EXPECT_EQ (drums.activeIndex, 0);
    EXPECT_EQ (drums.swing, 0.0f);

    // A tree without an active index is refused, and the record keeps its 21 entries.
    tree.removeProperty ("activeIndex", nullptr);
    EXPECT_FALSE (readDrumMachineTree (tree, drums));
    EXPECT_EQ (drums.entries.size(), 21u);
}

TEST (DrumMachineTree, aCraftedListIsCutBeforeItGrowsWithoutBound)
{
    auto tree = makeTree ("DrumMachineTree", { { "activeIndex", 5000 } });
    for (int i = 0; i < 5000; ++i)
        tree.appendChild (makeTree ("DrumPresetEntry", { { "kind", 1 } }, false), nullptr);
    Model::DrumMachine drums;
    readDrumMachineTree (tree, drums);
    EXPECT_EQ (static_cast<int> (drums.entries.size()), Model::DrumMachine::maxEntries);
    // The index is limited by the shortened list, not by the 5000 children in the tree.
    EXPECT_EQ (drums.activeIndex, Model::DrumMachine::maxEntries - 1);
}

TEST (DrumPatterns, metronomeAndCustom)
{
    auto drums = Model::makeDefaultDrumMachine();
    drums.activeIndex = 0;
    drums.refreshActivePattern();
    EXPECT_TRUE (drums.isMetronome);
    for (int bar = 0; bar < 2; ++bar)
    {
        for (int step = 0; step < 16; ++step)
        {
            // Row 0 marks the first step of each bar and row 1 the other three beats, so bar two
            // has them at 16 and at 20, 24 and 28.
            EXPECT_EQ (drums.pattern[0][static_cast<size_t> (bar * 16 + step)], step == 0);
            EXPECT_EQ (drums.pattern[1][static_cast<size_t> (bar * 16 + step)], step == 4 || step == 8 || step == 12);
        }
    }

    const DrumPresetEntry custom { DrumPresetEntry::kindCustom, -1, {}, {} };
    EXPECT_EQ (drumPatternForEntry (custom), DrumPattern {});
    EXPECT_EQ (drumGenreName (custom), "CUSTOM");
    EXPECT_EQ (drumGenreName ({ DrumPresetEntry::kindGenre, 21, {}, {} }), "");

    // With no entries there is nothing to be a metronome, so the refresh has to drop a flag that
    // was set before.
    Model::DrumMachine empty;
    empty.isMetronome = true;
    empty.refreshActivePattern();
    EXPECT_FALSE (empty.isMetronome);
    EXPECT_EQ (empty.activeIndex, 1);
}
