#include "ChainTestHelpers.h"
#include "EffectsTestSignals.h"

#include "support/EveryEffectRack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace effects_test;

namespace
{
constexpr double fs = 48000.0;
constexpr int block = 512;
constexpr float silenceLevel = 3.1623e-5f; // -90 dBFS

struct ChainPair
{
    ChainPair()
        : resting (preparedChain (korvo::test::everyEffectOn(), fs, block)), running (preparedChain (korvo::test::everyEffectOn(), fs, block))
    {
    }

    // One block through both; the first may rest its units when ringingOut is set.
    float step (const juce::AudioBuffer<float>& input, bool ringingOut)
    {
        a.makeCopyOf (input);
        b.makeCopyOf (input);
        resting->ringingOut = ringingOut;
        resting->process (a);
        running->process (b);
        float difference = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                difference = std::max (difference, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
        return difference;
    }

    std::unique_ptr<EffectsChain> resting, running;
    juce::AudioBuffer<float> a, b;
};

juce::AudioBuffer<float> silentBlock()
{
    juce::AudioBuffer<float> buffer (2, block);
    buffer.clear();
    return buffer;
}
} // namespace

// The reverb at the end of the rack rings for seconds after the units before it have settled:
// those stop working, and the tail that comes out is the one a chain running every unit gives.
TEST (ChainRingingOut, RestedUnitsStopWithoutChangingTheTail)
{
    ChainPair pair;
    const auto noise = whiteNoise (2, block, 0.3f);
    for (int b = 0; b < 100; ++b)
        pair.step (noise, false);

    const auto silence = silentBlock();
    float largest = 0.0f, tailPeak = 0.0f;
    int audibleBlocks = 0;
    std::int64_t skippedWhileAudible = 0;
    for (int b = 0; b < (int) (8.0 * fs / block); ++b)
    {
        largest = std::max (largest, pair.step (silence, true));
        const auto peak = std::max (pair.b.getMagnitude (0, block), pair.b.getMagnitude (1, block));
        if (peak >= silenceLevel)
        {
            ++audibleBlocks;
            tailPeak = peak;
            skippedWhileAudible = pair.resting->getSkippedUnitPasses();
        }
    }
    EXPECT_GT (audibleBlocks, (int) (4.0 * fs / block)) << "the tail should ring for seconds";
    EXPECT_GT (tailPeak, 0.0f);
    EXPECT_GT (skippedWhileAudible, 0) << "units should rest while the reverb still rings";
    EXPECT_LT (largest, 1.0e-7f) << "resting units must not change the tail (-140 dBFS at most)";
    EXPECT_EQ (pair.running->getSkippedUnitPasses(), 0);
}

// Sound that arrives again wakes every unit at once, whether the caller still says the chain rings
// out (a unit before a resting one woke) or feeds it.
TEST (ChainRingingOut, SoundWakesRestedUnits)
{
    for (const auto stillRingingOut : { true, false })
    {
        SCOPED_TRACE (stillRingingOut ? "ringing out" : "fed");
        ChainPair pair;
        const auto noise = whiteNoise (2, block, 0.3f);
        for (int b = 0; b < 20; ++b)
            pair.step (noise, false);
        const auto silence = silentBlock();
        for (int b = 0; b < (int) (5.0 * fs / block); ++b)
            pair.step (silence, true);
        const auto skipped = pair.resting->getSkippedUnitPasses();
        ASSERT_GT (skipped, 0);

        pair.step (noise, stillRingingOut);
        EXPECT_EQ (pair.resting->getSkippedUnitPasses(), skipped);
        EXPECT_GT (pair.a.getMagnitude (0, block), 0.01f);

        // A reset forgets the rest: the units must settle again before any is skipped.
        pair.resting->reset();
        pair.step (silence, true);
        EXPECT_EQ (pair.resting->getSkippedUnitPasses(), skipped);
    }
}
