/*
 * Checks percentToSampleIndex against one table of percentages and lengths, where a failing row
 * still lets the later rows run.
 */
#include "plugin/engine/ChopPositions.h"

#include <gtest/gtest.h>

#include <limits>

TEST (ChopPositions, percentToSampleIndexClampsRoundsAndRejectsNonFinite)
{
    struct Case { double percent; int length; int index; };
    // Results stay between 0 and the length, so 100 percent gives the length itself, one past the
    // last sample. 33.3333 percent of 3 is 0.999999, which must round to 1 where truncation would
    // give 0.
    const Case cases[] = {
        { 0.0, 48000, 0 },
        { 50.0, 48000, 24000 },
        { 100.0, 48000, 48000 },
        { 150.0, 1000, 1000 },
        { -5.0, 1000, 0 },
        { 0.15, 1000, 2 },   // 1.5 samples rounds away from zero
        { 0.149, 1000, 1 },
        { 33.3333, 3, 1 },
        { 50.0, 0, 0 },
        { 50.0, -100, 0 },
        { std::numeric_limits<double>::quiet_NaN(), 1000, 0 },
        { std::numeric_limits<double>::infinity(), 1000, 0 },
        { -std::numeric_limits<double>::infinity(), 1000, 0 },
        { 100.0, std::numeric_limits<int>::max(), std::numeric_limits<int>::max() },
    };
    for (const auto& c : cases)
        EXPECT_EQ (percentToSampleIndex (c.percent, c.length), c.index) << c.percent << " of " << c.length;
}
