/*
 * Checks the look-ahead limiter by its geometry, its ceiling and its exact output for known input.
 * Most expectations follow from one relation: output sample i is input sample i minus the latency,
 * times a gain that stays exactly 1 while the input keeps within full scale. The tests prepare the
 * limiter before processing, and use flushTail where the delayed end of the signal matters. Reset
 * and a repeated prepare are judged by feeding quiet noise after loud material, since left-over
 * gain or delayed sound would alter it.
 */
#include "dsp/effects/EffectsTestSignals.h"

#include "plugin/dsp/effects/dynamics/PeakLimiter.h"
#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>

using namespace effects_test;

namespace
{
// Loud material of changing character: bursts, steady tones, spikes and near-silence.
juce::AudioBuffer<float> loudMaterial (int channels, int samples, juce::int64 seed)
{
    juce::Random random (seed);
    float level = 1.0f;
    int segmentLeft = 0;
    int kind = 0;
    return makeBuffer (channels, samples, [&] (int ch, int i) {
        // Segments are counted on channel 0 alone, so the other channels do not shorten them. The
        // test reads the counter before decrementing it, so a draw of 1 gives a segment of two
        // samples and the longest is 4001.
        if (ch == 0 && segmentLeft-- <= 0)
        {
            segmentLeft = 1 + random.nextInt (4000);
            kind = random.nextInt (4);
            level = std::pow (10.0f, random.nextFloat() * 2.5f - 0.5f); // -10 dB .. +40 dB
        }
        switch (kind)
        {
            case 0:  return level * (2.0f * random.nextFloat() - 1.0f);
            case 1:  return level * (float) std::sin (i * 0.03 + ch);
            // A spike comes about once in 200 samples with zeros between, so the limiter meets
            // isolated peaks with no rise to announce them.
            case 2:  return random.nextInt (200) == 0 ? level * (random.nextBool() ? 1.0f : -1.0f) : 0.0f;
            default: return 0.01f * (2.0f * random.nextFloat() - 1.0f);
        }
    });
}
} // namespace

// At 44.1 kHz, 5 ms is 220.5 samples, cut to a delay of 220. The release coefficient is one over
// the 40 ms length plus one: 1764 + 1 = 1765, and 1920 + 1 = 1921 at 48 kHz.
TEST (PeakLimiter, GeometryAtTheCommonRates)
{
    struct Case
    {
        double fs;
        int delay, window;
        double release;
        std::array<int, 3> stages;
    };
    for (const auto c : { Case { 44100.0, 220, 881, 1.0 / 1765.0, { 90, 74, 58 } },
                          Case { 48000.0, 240, 960, 1.0 / 1921.0, { 98, 81, 63 } } })
    {
        PeakLimiter limiter;
        limiter.prepare (c.fs, 2);
        EXPECT_EQ (limiter.getLatencySamples(), c.delay);
        const auto* channel = limiter.channel (1);
        ASSERT_NE (channel, nullptr);
        EXPECT_EQ (channel->getHoldWindow(), c.window);
        EXPECT_DOUBLE_EQ (channel->getReleaseCoefficient(), c.release);
        for (int s = 0; s < 3; ++s)
            EXPECT_EQ (channel->stageLength (s), c.stages[(size_t) s]) << s;
    }

    // the stage lengths always span exactly the requested size
    for (int size = 1; size < 2000; size += 37)
    {
        // Stages in series overlap by one sample at each of the two joints, hence the minus 2. At
        // 44.1 kHz that is 90 + 74 + 58 - 2 = 220, the same as the delay. Size 1 is the smallest
        // case, where the lengths must add up to 3.
        const auto lengths = ChannelLimiter::stageLengths (size);
        EXPECT_EQ (lengths[0] + lengths[1] + lengths[2] - 2, size) << size;
    }
}

TEST (PeakLimiter, NeverExceedsFullScaleOnRandomLoudInput)
{
    // Besides the 5 ms case this covers no look-ahead at all and a short one, 1.3 ms, which leaves
    // the gain far less time to fall.
    for (const auto lookahead : { 5.0, 0.0, 1.3 })
    {
        for (juce::int64 seed = 1; seed <= 6; ++seed)
        {
            PeakLimiter limiter (lookahead);
            const auto fs = seed % 2 == 0 ? 48000.0 : 44100.0;
            limiter.prepare (fs, 2);
            auto buffer = loudMaterial (2, 200000, seed);

            // A separate generator picks block sizes of 1 to 1500, so the partition is random yet
            // repeatable from the seed alone.
            juce::Random blocks (seed * 31);
            processInBlocks (buffer, [&] { return 1 + blocks.nextInt (1500); }, [&] (auto& b) { limiter.process (b); });
            // Appends the samples still in the delay, so the end of the input is checked too. The
            // loops below therefore read the length from the buffer again. The bound has no
            // tolerance: one rounding step above 1.0 fails.
            limiter.flushTail (buffer);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    ASSERT_LE (std::abs (buffer.getSample (ch, i)), 1.0f)
                        << "look-ahead " << lookahead << " seed " << seed << " channel " << ch << " sample " << i;
        }
    }
}

TEST (PeakLimiter, QuietInputPassesDelayedAndUnchanged)
{
    PeakLimiter limiter;
    limiter.prepare (44100.0, 2);
    // A peak of 0.999 stays just under full scale, so the gain has no reason to leave 1 and the
    // samples can be compared exactly.
    const auto input = whiteNoise (2, 30000, 0.999f, 42);
    auto output = input;
    processInBlocks (output, [] { return 333; }, [&] (auto& b) { limiter.process (b); });

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < 220; ++i)
            ASSERT_EQ (output.getSample (ch, i), 0.0f);
        for (int i = 220; i < 30000; ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i - 220)) << i;
    }

    limiter.flushTail (output);
    // The flush lengthens the buffer by the latency, 30000 + 220, and the added part holds the
    // last 220 input samples.
    ASSERT_EQ (output.getNumSamples(), 30220);
    for (int i = 30000; i < 30220; ++i)
        ASSERT_EQ (output.getSample (0, i), input.getSample (0, i - 220));
}

TEST (PeakLimiter, ASinglePeakIsHeldThenReleased)
{
    PeakLimiter limiter;
    limiter.prepare (44100.0, 1);
    // a peak of 2 and a steady 0.5 around it, so the gain can be read off the output
    auto buffer = makeBuffer (1, 6000, [] (int, int i) { return i == 1000 ? 2.0f : 0.5f; });
    limiter.process (buffer);

    // The peak at 1000 leaves the delay at 1220 with a gain of 0.5, giving 2 x 0.5 = 1. Its
    // neighbours get the same gain and come out at 0.5 x 0.5 = 0.25.
    EXPECT_FLOAT_EQ (buffer.getSample (0, 1220), 1.0f);
    // the smoothed gain has reached 0.5 by the time the peak leaves the delay and holds for 15 ms
    for (int i = 1220; i < 1220 + 600; ++i)
        ASSERT_NEAR (buffer.getSample (0, i), i == 1220 ? 1.0f : 0.25f, 1.0e-6f) << i;
    // then it recovers at the 40 ms release
    EXPECT_GT (buffer.getSample (0, 1220 + 661 + 200), 0.26f);
    EXPECT_GT (buffer.getSample (0, 5999), buffer.getSample (0, 3000));
    // The missing half of the gain shrinks by a factor e per 1765 samples. exp(-4008 / 1765) is
    // about 0.103, so the gain is back at about 0.948 and the output near 0.474.
    EXPECT_NEAR (buffer.getSample (0, 5999), 0.5f * (1.0f - 0.5f * std::exp (-4008.0f / 1765.0f)), 0.01f);
}

TEST (PeakLimiter, WithoutLookaheadItLimitsInTheSameSample)
{
    PeakLimiter limiter (0.0);
    limiter.prepare (44100.0, 2);
    EXPECT_EQ (limiter.getLatencySamples(), 0);
    auto buffer = makeBuffer (2, 100, [] (int, int i) { return i == 10 ? 2.0f : (i < 10 ? 0.3f : 0.0f); });
    limiter.process (buffer);
    // With no delay the sample before the peak has already gone out, so it must keep its value:
    // the gain cannot fall in advance.
    EXPECT_FLOAT_EQ (buffer.getSample (0, 9), 0.3f);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 10), 1.0f);

    auto copy = buffer;
    limiter.flushTail (buffer);
    // With zero latency nothing is waiting in the delay, so the flush must not lengthen the
    // buffer.
    EXPECT_EQ (buffer.getNumSamples(), 100);
}

TEST (PeakLimiter, ResetAndChannelCounts)
{
    PeakLimiter limiter;
    limiter.prepare (48000.0, 2);
    auto loud = loudMaterial (2, 5000, 3);
    limiter.process (loud);
    limiter.reset();

    auto quiet = whiteNoise (2, 1000, 0.5f);
    auto out = quiet;
    limiter.process (out);
    // The leading zeros show that the delay was emptied, and the exact match after them that the
    // gain is back at 1.
    for (int i = 0; i < 240; ++i)
        ASSERT_EQ (out.getSample (0, i), 0.0f);
    for (int i = 240; i < 1000; ++i)
        ASSERT_EQ (out.getSample (0, i), quiet.getSample (0, i - 240));

    // channels beyond the prepared ones pass unchanged; fewer channels leave the rest idle
    auto wide = whiteNoise (3, 500, 3.0f);
    const auto third = wide;
    // The return value is the number of channels limited. At a level of 3 the third channel would
    // be altered if it were touched, so the byte comparison is a real check.
    EXPECT_EQ (limiter.process (wide), 2);
    EXPECT_EQ (std::memcmp (wide.getReadPointer (2), third.getReadPointer (2), sizeof (float) * 500), 0);
    auto narrow = whiteNoise (1, 500, 3.0f);
    EXPECT_EQ (limiter.process (narrow), 1);

    PeakLimiter unprepared;
    // Without prepare there are no channels to work on: process reports 0 and the latency is 0.
    EXPECT_EQ (unprepared.process (narrow), 0);
    EXPECT_EQ (unprepared.getLatencySamples(), 0);
}

TEST (PeakLimiter, NonFiniteInputNeverReachesTheOutput)
{
    PeakLimiter limiter;
    limiter.prepare (44100.0, 1);
    auto buffer = whiteNoise (1, 2000, 0.5f);
    // With the delay of 220 these positions come out at 320 and 520. A NaN caught in a recursive
    // gain would persist, so the whole buffer is checked and not just those two samples.
    buffer.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (0, 300, std::numeric_limits<float>::infinity());
    limiter.process (buffer);
    EXPECT_TRUE (allFinite (buffer));
    EXPECT_LE (peakOf (buffer), 1.0f);
}

TEST (PeakLimiter, PreparingAgainUnchangedResetsWithoutAllocating)
{
    PeakLimiter limiter;
    limiter.prepare (48000.0, 2);
    auto loud = loudMaterial (2, 5000, 4);
    limiter.process (loud);

    {
        // The guard lives in its own scope so that it counts prepare alone and not the buffers
        // built afterwards.
        korvo::test::AudioThreadGuard guard;
        limiter.prepare (48000.0, 2);
        EXPECT_EQ (guard.allocations(), 0);
        EXPECT_EQ (guard.deallocations(), 0);
    }

    // as fresh as a new limiter: no gain left over from the loud block, no delayed sound
    const auto quiet = whiteNoise (2, 2000, 0.5f);
    auto out = quiet;
    limiter.process (out);
    for (int i = 0; i < 240; ++i)
        ASSERT_EQ (out.getSample (1, i), 0.0f) << i;
    for (int i = 240; i < 2000; ++i)
        ASSERT_EQ (out.getSample (1, i), quiet.getSample (1, i - 240)) << i;

    // a changed rate or channel count still rebuilds the channels
    limiter.prepare (44100.0, 2);
    EXPECT_EQ (limiter.getLatencySamples(), 220);
    limiter.prepare (44100.0, 3);
    // Channel indices start at 0, so index 2 exists only once three channels are prepared.
    EXPECT_NE (limiter.channel (2), nullptr);
}
