/*
 * Pushes blocks of numbered samples through a ReelAudioRing and reads them back, so that a lost,
 * repeated or misplaced frame shows up as a wrong number.
 */
#include "plugin/reel/ReelAudioRing.h"
#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>

namespace
{
// Each sample tells its place: base plus frame, plus a half for the second channel. These values
// are exact in a float, so they can be compared for equality.
juce::AudioBuffer<float> numbered (int channels, int frames, float base)
{
    juce::AudioBuffer<float> block (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            block.setSample (c, i, base + (float) i + 0.5f * (float) c);
    return block;
}
} // namespace

TEST (ReelAudioRing, ABlockThatDoesNotFitIsDroppedWholeAndTheNextThatFitsIsWritten)
{
    ReelAudioRing ring (1001);
    juce::AudioBuffer<float> out (2, 1001);
    ASSERT_TRUE (ring.push (numbered (2, 600, 0.0f)));
    // One frame of the given size stays unused: 1001 - 600 - 1 = 400.
    EXPECT_EQ (ring.freeFrames(), 400);

    EXPECT_FALSE (ring.push (numbered (2, 512, 1000.0f)));
    EXPECT_EQ (ring.freeFrames(), 400);
    EXPECT_TRUE (ring.push (numbered (2, 400, 2000.0f)));
    EXPECT_EQ (ring.freeFrames(), 0);

    ASSERT_EQ (ring.read (out), 1000);
    EXPECT_EQ (out.getSample (0, 599), 599.0f);
    EXPECT_EQ (out.getSample (0, 600), 2000.0f);
    // Frame 999 is frame 399 of the second block: 2000 + 399 + 0.5.
    EXPECT_EQ (out.getSample (1, 999), 2399.5f);
}

TEST (ReelAudioRing, WrapsAroundTheEndAndFillsBothChannelsFromAMonoBlock)
{
    ReelAudioRing ring (1000);
    juce::AudioBuffer<float> out (2, 1000);
    ASSERT_TRUE (ring.push (numbered (2, 700, 0.0f)));
    ASSERT_EQ (ring.read (out), 700);

    ASSERT_TRUE (ring.push (numbered (1, 500, 10.0f))); // 300 to the end, 200 from the start
    ASSERT_EQ (ring.read (out), 500);
    // Frames 299 and 300 lie on either side of the wrap.
    for (int i : { 0, 299, 300, 499 })
    {
        EXPECT_EQ (out.getSample (0, i), 10.0f + (float) i);
        EXPECT_EQ (out.getSample (1, i), 10.0f + (float) i);
    }
}

TEST (ReelAudioRing, AClearedBlockWritesSilence)
{
    ReelAudioRing ring (100);
    juce::AudioBuffer<float> out (2, 100);
    auto block = numbered (2, 40, 5.0f);
    block.clear();
    ASSERT_TRUE (ring.push (numbered (2, 40, 5.0f)));
    // Leaves nonzero samples in the output, so the silence below has to be written by the second
    // read.
    ring.read (out);
    ASSERT_TRUE (ring.push (block));
    ASSERT_EQ (ring.read (out), 40);
    EXPECT_EQ (out.getMagnitude (0, 40), 0.0f);
}

TEST (ReelAudioRing, PushAndReadNeverAllocateLockOrWait)
{
    ReelAudioRing ring (4096);
    juce::AudioBuffer<float> out (2, 4096);
    const auto block = numbered (2, 512, 0.0f);
    // Created after the buffers, so that their allocations are not counted. Twenty blocks of 512
    // make 10240 frames, enough to wrap a ring of 4096.
    korvo::test::AudioThreadGuard guard;
    for (int i = 0; i < 20; ++i)
    {
        ring.push (block);
        ring.read (out);
    }
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.deallocations(), 0);
    EXPECT_EQ (guard.locks(), 0);
    EXPECT_EQ (guard.sleeps(), 0);
}
