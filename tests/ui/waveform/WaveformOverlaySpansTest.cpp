/*
 * Checks the conversions from model data to the spans that the waveform overlays use, without
 * creating a component. Percentages turn into fractions kept between 0 and 1, for chop frames,
 * saved chops and voices alike. Row assignment then works in place on spans that already hold
 * fractions.
 */
#include "plugin/ui/waveform/WaveformOverlaySpans.h"

#include <gtest/gtest.h>

namespace ws = WaveformOverlaySpans;

TEST (WaveformOverlaySpansTest, ModelPercentsBecomeClampedFractions)
{
    EXPECT_FLOAT_EQ (ws::percentToFraction (25.0), 0.25f);
    EXPECT_FLOAT_EQ (ws::percentToFraction (-3.0), 0.0f);
    EXPECT_FLOAT_EQ (ws::percentToFraction (140.0), 1.0f);
    // NaN fails ordinary comparisons, so a plain clamp could let it through; it has to come out as
    // 0.
    EXPECT_FLOAT_EQ (ws::percentToFraction (std::numeric_limits<double>::quiet_NaN()), 0.0f);
    EXPECT_FLOAT_EQ (ws::percentToFraction (std::numeric_limits<double>::infinity()), 1.0f);

    Model::ChopFrames frames;
    frames.count = 2;
    // The second value is a length, not an end: 10 + 20 ends at 0.3, while 90 + 30 would end at
    // 1.2 and is cut to 1.
    frames.frames[0] = { 10.0, 20.0, 5, 120.0f };
    frames.frames[1] = { 90.0, 30.0, -1, 97.53f };
    const auto spans = ws::chopFrameSpansOf (frames);
    ASSERT_EQ (spans.size(), 2u);
    EXPECT_FLOAT_EQ (spans[0].endFraction, 0.3f);
    EXPECT_EQ (spans[0].label, "1 Bar @ 120 BPM");
    EXPECT_FLOAT_EQ (spans[1].endFraction, 1.0f) << "a frame ends at the track's end";
    EXPECT_TRUE (spans[1].label.isEmpty());
    EXPECT_EQ (spans[1].frameIndex, 1);

    Model::SavedChops pool;
    pool.count = 2;
    pool.chops[0].startPercent = 10.0;
    pool.chops[0].endPercent = 30.0;
    pool.chops[1].startPercent = 50.0;
    pool.chops[1].endPercent = 60.0;
    // Previews chop 1 with only its end replaced: the start stays at the model's 50 percent, and
    // the end goes from 0.6 to 0.7.
    const auto previewed = ws::savedChopSpansOf (pool, 1, -1.0f, 0.7f);
    ASSERT_EQ (previewed.size(), 2u);
    EXPECT_FLOAT_EQ (previewed[1].startFraction, 0.5f) << "a negative preview bound keeps the model's";
    EXPECT_FLOAT_EQ (previewed[1].endFraction, 0.7f);
    EXPECT_EQ (previewed[1].savedChopId, 1);
}

TEST (WaveformOverlaySpansTest, FramesAndSavedChopsShareTheOverlapRows)
{
    std::vector<SavedChopSpan> chops { { 0.1f, 0.3f, 0 }, { 0.5f, 0.6f, 1 } };
    std::vector<ChopFrameSpan> frames { { 0.2f, 0.4f, 0, 0, 1, "a" }, { 0.7f, 0.8f, 1, 0, 1, "b" } };
    // The first chop and the first frame overlap from 0.2 to 0.3 and so need two rows. The second
    // pair, 0.5 to 0.6 and 0.7 to 0.8, never meets, so each keeps the full height.
    ws::assignJointRows (chops, frames);
    ASSERT_EQ (chops.size(), 2u) << "the frames' stand-ins are removed again";
    EXPECT_EQ (chops[0].overlapRowCount, 2);
    EXPECT_EQ (frames[0].overlapRow, 1);
    EXPECT_EQ (frames[0].overlapRowCount, 2);
    EXPECT_EQ (chops[1].overlapRowCount, 1);
    EXPECT_EQ (frames[1].overlapRow, 0);
    EXPECT_EQ (frames[1].overlapRowCount, 1);
    EXPECT_EQ (frames[1].label, "b");
}

TEST (WaveformOverlaySpansTest, VoiceSlotsOfOtherTracksStayFree)
{
    std::array<VoiceSlotInfo, 8> slots;
    slots[0] = { 2, 1, 4, 7, 35.0f, 30.0f, 40.0f };
    slots[1] = { 3, 1, 0, 7, 35.0f, 30.0f, 40.0f };
    // This slot and the next share their first three values; -3 in the fourth goes with a frame,
    // -4 with a gap.
    slots[2] = { 2, 0, -1, -3, -1.0f, 60.0f, 50.0f };
    slots[3] = { 2, 0, -1, -4, 20.0f, 10.0f, 25.0f };
    const auto spans = ws::voiceSpansOf (2, slots);
    EXPECT_TRUE (spans[0].active);
    EXPECT_EQ (spans[0].savedChopId, 4);
    EXPECT_FLOAT_EQ (spans[0].position, 0.35f);
    EXPECT_FALSE (spans[1].active) << "another track's voice";
    EXPECT_TRUE (spans[2].isFrame);
    EXPECT_FLOAT_EQ (spans[2].position, 0.6f) << "no position reported: the voice's start";
    EXPECT_EQ (spans[2].savedChopId, -1);
    EXPECT_TRUE (spans[3].isGap);
    EXPECT_FALSE (spans[4].active);
}
