/*
 * Pins the texts and colours that the constant tables give for chosen indices, above all for
 * indices outside a table, where the fallback differs by lookup: an empty string, a default label
 * or the nearest row.
 */
#include "plugin/core/TrackColours.h"
#include "plugin/core/diagnostics/PatternLabels.h"

#include <gtest/gtest.h>

TEST (PatternLabels, RowLabelsAndOutOfRangeIndices)
{
    EXPECT_EQ (PatternLabels::drumRowLabel (0), "CYMB");
    EXPECT_EQ (PatternLabels::drumRowLabel (3), "BASS");
    EXPECT_EQ (PatternLabels::metronomeRowLabel (1), "BEAT");
    for (const int index : { -1, 4, 100 })
        EXPECT_TRUE (PatternLabels::drumRowLabel (index).isEmpty()) << index;
    for (const int index : { -1, 2, 3 })
        EXPECT_TRUE (PatternLabels::metronomeRowLabel (index).isEmpty()) << index;
}

TEST (PatternLabels, EqualiserBandLabels)
{
    EXPECT_EQ (PatternLabels::eqBandShapeLabel (0), "C");
    EXPECT_EQ (PatternLabels::eqBandShapeLabel (1), "S");
    EXPECT_EQ (PatternLabels::eqBandShapeLabel (2), "B");
    // A negative shape falls back to "B", the same label as shape 2, not to an empty string.
    EXPECT_EQ (PatternLabels::eqBandShapeLabel (-7), "B");
    EXPECT_EQ (PatternLabels::eqBandSlopeLabel (0, 0), "12");
    EXPECT_EQ (PatternLabels::eqBandSlopeLabel (0, 1), "24");
    // With a first argument of 0, slope 5 falls back to "12"; first arguments 1 and 2 give no
    // slope label.
    EXPECT_EQ (PatternLabels::eqBandSlopeLabel (0, 5), "12");
    EXPECT_TRUE (PatternLabels::eqBandSlopeLabel (1, 1).isEmpty());
    EXPECT_TRUE (PatternLabels::eqBandSlopeLabel (2, 0).isEmpty());
}

TEST (TrackColours, AccentsMatchTheTableAndTracksAreClamped)
{
    for (std::size_t track = 0; track < 9; ++track)
    {
        EXPECT_EQ (TrackColours::trackAccentColours[track], TrackColours::trackColourTable[track][3]);
        EXPECT_EQ (TrackColours::trackColourTable[track][0], 0xE6282629u);
    }
    // Comparing addresses demands the table's own row, not an equal copy: -5 clamps to row 0 and
    // 12 to row 8.
    EXPECT_EQ (&TrackColours::rowForTrack (-5), &TrackColours::trackColourTable[0]);
    EXPECT_EQ (&TrackColours::rowForTrack (12), &TrackColours::trackColourTable[8]);
}
