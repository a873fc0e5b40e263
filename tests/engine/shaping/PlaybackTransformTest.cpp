/*
 * Checks how a track's playback settings and a chop's offsets combine into one transform, when a
 * saved chop's own offsets count, and the two small helpers for the semitone ratio and the lower
 * limit.
 */
#include "plugin/engine/shaping/PlaybackTransform.h"

#include <gtest/gtest.h>

TEST (PlaybackTransform, offsetsAddAndStayWithinFourOctaves)
{
    // The first three inputs are speed, pitch and tempo offset, the fourth is the original tempo,
    // and the last three are added to the first three.
    struct Case { float in[7]; PlaybackTransform out; };
    // Speed is limited to 48 semitones first, then pitch gets what is left: speed -40 cuts a pitch
    // of -15 to -8, so that both together reach -48. A tempo of 0 or below becomes 120.
    const Case cases[] = {
        { { 2.0f, 3.0f, 5.0f, 90.0f, 1.0f, -1.0f, -2.0f }, { 3.0f, 2.0f, 3.0f, 90.0f } },
        { { 40.0f, 0.0f, 0.0f, 120.0f, 20.0f, 0.0f, 0.0f }, { 48.0f, 0.0f, 0.0f, 120.0f } },
        { { -30.0f, -10.0f, 0.0f, 120.0f, -10.0f, -5.0f, 0.0f }, { -40.0f, -8.0f, 0.0f, 120.0f } },
        { { 10.0f, 30.0f, 0.0f, 120.0f, 0.0f, 20.0f, 0.0f }, { 10.0f, 38.0f, 0.0f, 120.0f } },
        { { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.0f, 120.0f } },
        { { 0.0f, 0.0f, 0.0f, -80.0f, 0.0f, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.0f, 120.0f } },
    };
    for (const auto& c : cases)
    {
        const auto& i = c.in;
        const auto t = resolvePlaybackTransform (i[0], i[1], i[2], i[3], i[4], i[5], i[6]);
        SCOPED_TRACE (::testing::Message() << i[0] << " " << i[1] << " " << i[4] << " " << i[5]);
        EXPECT_EQ (t.speedSemitones, c.out.speedSemitones);
        EXPECT_EQ (t.pitchSemitones, c.out.pitchSemitones);
        EXPECT_EQ (t.tempoOffset, c.out.tempoOffset);
        EXPECT_EQ (t.originalTempo, c.out.originalTempo);
    }
}

TEST (PlaybackTransform, savedChopOffsetsCountOnlyOutsidePlaybackModeZero)
{
    SavedChop chop;
    chop.speedSemitoneOffset = 7.0f;
    chop.volumeDbOffset = -6.0f;
    for (const int mode : { 0, 1, 2 })
    {
        chop.playbackMode = mode;
        EXPECT_EQ (effectiveSpeedOffset (chop), mode == 0 ? 0.0f : 7.0f) << mode;
        EXPECT_EQ (effectiveVolumeOffset (chop), mode == 0 ? 0.0f : -6.0f) << mode;
    }
}

TEST (PlaybackTransform, semitoneRatioAndTheTempoFloor)
{
    // The ratio falls as semitones rise: it is 2 to the power of -s/12, so -24 gives 4 and 12
    // gives 0.5.
    EXPECT_FLOAT_EQ (semitoneRatio (-24.0f), 4.0f);
    EXPECT_FLOAT_EQ (semitoneRatio (12.0f), 0.5f);
    EXPECT_FLOAT_EQ (semitoneRatio (0.0f), 1.0f);
    EXPECT_FLOAT_EQ (semitoneRatio (-7.0f), std::pow (2.0f, 7.0f / 12.0f));

    EXPECT_EQ (atLeastHundredth (-50.0f), 0.01f);
    EXPECT_EQ (atLeastHundredth (0.0f), 0.01f);
    EXPECT_EQ (atLeastHundredth (0.5f), 0.5f);
}
