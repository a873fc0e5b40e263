/*
 * Checks that a trigger's track, saved flag, chop and frame survive packing into one integer, and
 * that values that do not fit give -1 instead of a damaged code. One test pins the packed layout,
 * the next packs and reads back, and the last reads a code with stray high bits.
 */
#include "plugin/engine/triggers/TriggerCode.h"

#include <gtest/gtest.h>

TEST (TriggerCode, packsTheFieldsAndRefusesWhatDoesNotFit)
{
    struct Case { int track; bool saved; int chop; int frame; TriggerCode code; };
    // For 0xFE2FD the low byte 0xFD is chop -3, the next nibble is track 2, bit 12 (saved) is
    // clear, and frame 127 sits above it as 127 << 13 = 0xFE000.
    const Case cases[] = {
        { 3, true, 5, 0, 0x1305 },
        { 9, true, 300, 0, -1 },
        { 0, false, 257, 0, -1 },
        { -1, false, 1, 0, -1 },
        { 1, false, -5, 0, -1 },
        { 0, false, 0, 0, 0x0000 },
        { 8, false, 63, 0, 0x083F },
        { 17, false, 1, 0, -1 },
        { 2, false, -2, 0, 0x02FE },
        { 2, false, -3, 127, 0xFE2FD },
        { 2, false, -3, 130, -1 },
        { 4, false, -4, 0, 0x04FC },
    };
    for (const auto& c : cases)
        EXPECT_EQ (makeTriggerCode (c.track, c.saved, c.chop, c.frame), c.code)
            << c.track << " " << c.saved << " " << c.chop << " " << c.frame;
}

TEST (TriggerCode, readersGiveBackEveryFieldIncludingTheSpecialIndices)
{
    for (int track = 0; track < 16; ++track)
        for (const bool saved : { false, true })
            for (const int chop : { -4, -3, -2, 0, 1, 63, 251 })
                for (const int frame : { 0, 1, 64, 127 })
                {
                    const auto code = makeTriggerCode (track, saved, chop, frame);
                    ASSERT_EQ (triggerTrack (code), track);
                    ASSERT_EQ (triggerIsSaved (code), saved);
                    ASSERT_EQ (triggerChop (code), chop);
                    ASSERT_EQ (triggerFrameIndex (code), frame);
                }
}

TEST (TriggerCode, readersIgnoreBitsOutsideTheirFields)
{
    // The fields end at bit 19, so these twelve high bits belong to none.
    const TriggerCode code = static_cast<TriggerCode> (0xFFF00000u) | 0x1305;
    EXPECT_EQ (triggerTrack (code), 3);
    EXPECT_TRUE (triggerIsSaved (code));
    EXPECT_EQ (triggerChop (code), 5);
    EXPECT_EQ (triggerFrameIndex (code), 0);
}
